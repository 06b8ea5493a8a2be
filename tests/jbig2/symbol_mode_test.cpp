#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/glyph_matcher.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/page_components.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::HaveProgram;
using pagefold::testing::RunCommand;
using pagefold::testing::ScopedTempDir;
using testing::DecodeWithJbig2dec;
using testing::SamePixels;
using testing::ScatteredShapesPage;

struct ExactCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
};

class SymbolModeExactTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(SymbolModeExactTest, IdenticalShapesComeBackExactly) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const BilevelBitmap page = ScatteredShapesPage(GetParam().width, GetParam().height);
  const ScopedTempDir dir;
  const auto decoded = DecodeWithJbig2dec(dir, EncodeJbig2File(page, {true, 0.4005}));
  EXPECT_EQ(decoded.run.exitCode, 0);
  EXPECT_TRUE(decoded.run.output.empty()) << decoded.run.output;
  ASSERT_TRUE(decoded.page.has_value());
  EXPECT_TRUE(SamePixels(*decoded.page, page));
}

INSTANTIATE_TEST_SUITE_P(Pages, SymbolModeExactTest,
                         ::testing::Values(
                             // name, page width, page height
                             ExactCase{"Small", 200, 120}, ExactCase{"A4At300Dpi", 2480, 3508},
                             ExactCase{"Wide", 6000, 100}),
                         [](const ::testing::TestParamInfo<ExactCase>& info) {
                           return info.param.name;
                         });

TEST(SymbolModeTest, BlankPageAndSingleShapeDecode) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  BilevelBitmap blank(300, 200);
  BilevelBitmap single(300, 200);
  single.SetBlack(10, 10, true);
  for (const BilevelBitmap* page : {&blank, &single}) {
    const ScopedTempDir dir;
    const auto decoded = DecodeWithJbig2dec(dir, EncodeJbig2File(*page, {true, 0.9}));
    ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
    EXPECT_TRUE(SamePixels(*decoded.page, *page));
  }
}

struct SheetCase {
  const char* name;
  const char* font;
  std::vector<const char*> pointSizes;
  std::vector<std::string> characters;
};

std::vector<std::string> Letters(const std::string& ascii) {
  std::vector<std::string> out;
  for (char c : ascii) {
    out.emplace_back(1, c);
  }
  return out;
}

const std::string kLatin = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Hanzi told apart by one stroke's length or position, each drawn in one piece. Below 9 pt the
// strokes that tell 未 from 末 differ by a pixel or two at their ends at 300 dpi, no more than
// scanning moves an outline, and the same-glyph test does not tell them apart.
const std::vector<std::string> kHanzi = {
    "未", "末", "土", "士", "己", "已", "巳", "日", "曰", "人", "入", "天", "夫", "千", "干", "于",
    "刀", "力", "午", "牛", "田", "由", "甲", "申", "王", "壬", "大", "丈", "毛", "手", "刁"};

// Letters that differ only in their marks, which travel with the letter as one symbol.
const std::vector<std::string> kAccented = {"e", "é", "è", "ê", "ë", "u", "ü", "ù", "û", "ú", "i",
                                            "í", "ì", "ï", "î", "a", "à", "á", "â", "ä", "o", "ö",
                                            "ó", "ò", "ô", "n", "ñ", "c", "ç", "j", ";", ":"};

class CharacterSheetTest : public ::testing::TestWithParam<SheetCase> {};

// A sheet of characters, one character per row, rendered by ImageMagick at 300 dpi: no two
// different characters may pass the same-glyph test unless their shapes are pixel for pixel the
// same drawing (sans-serif "l" and "I").
TEST_P(CharacterSheetTest, DifferentCharactersNeverCountAsTheSameGlyph) {
  if (!HaveProgram("convert")) {
    GTEST_SKIP() << "ImageMagick convert is not installed";
  }
  const std::vector<std::string>& characters = GetParam().characters;
  const int rowHeight = 110;
  const int rows = static_cast<int>(characters.size());
  for (const char* size : GetParam().pointSizes) {
    const ScopedTempDir dir;
    std::vector<std::string> command = {
        "convert",  "-size",         "300x" + std::to_string(rowHeight * (rows + 1)),
        "xc:white", "-density",      "300",
        "-font",    GetParam().font, "-pointsize",
        size,       "-fill",         "black"};
    for (int i = 0; i < rows; ++i) {
      command.insert(command.end(),
                     {"-annotate", "+60+" + std::to_string(80 + rowHeight * i), characters[i]});
    }
    command.insert(command.end(), {"-threshold", "50%", "-type", "bilevel", dir.File("sheet.pbm")});
    ASSERT_EQ(RunCommand(command).exitCode, 0);
    const auto image = DecodeImage(dir.File("sheet.pbm"), 0);
    ASSERT_TRUE(image.has_value());
    const PageComponents components = FindPageComponents(ThresholdToBilevel(image->bitmap));
    // The largest component of each row is the character's body.
    std::vector<const Component*> bodies(characters.size(), nullptr);
    for (const Component& component : components.candidates) {
      const auto row =
          static_cast<std::size_t>((component.y + component.shape.Height() / 2) / rowHeight);
      if (row < bodies.size() && (bodies[row] == nullptr ||
                                  component.shape.BlackCount() > bodies[row]->shape.BlackCount())) {
        bodies[row] = &component;
      }
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      for (std::size_t j = i + 1; j < bodies.size(); ++j) {
        ASSERT_TRUE(bodies[i] && bodies[j]);
        const GlyphComparison comparison = CompareGlyphs(bodies[i]->shape, bodies[j]->shape);
        EXPECT_TRUE(!comparison.sameGlyph || comparison.differing == 0)
            << GetParam().font << " " << size << "pt: '" << characters[i] << "' and '"
            << characters[j] << "' differ in " << comparison.differing << " pixels";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, CharacterSheetTest,
    ::testing::Values(SheetCase{"LatinSerif", "DejaVu-Serif", {"6", "11"}, Letters(kLatin)},
                      SheetCase{"LatinSans", "DejaVu-Sans", {"6", "11"}, Letters(kLatin)},
                      SheetCase{
                          "LatinSerifBold", "DejaVu-Serif-Bold", {"6", "11"}, Letters(kLatin)},
                      SheetCase{"AccentedSans", "DejaVu-Sans", {"6", "11"}, kAccented},
                      SheetCase{"HanziSans", "Noto-Sans-CJK-SC", {"6", "7", "8", "10"}, kHanzi},
                      SheetCase{"HanziSerif", "Noto-Serif-CJK-SC", {"6", "7", "8", "10"}, kHanzi}),
    [](const auto& info) { return std::string(info.param.name); });

// The edge of every letter of a rendered line, one edge pixel in five flipped at random (the
// ragged outline of a scanned copy): every noisy copy must still match its clean letter.
TEST(GlyphMatcherTest, CopiesWithRaggedEdgesMatchTheirGlyph) {
  if (!HaveProgram("convert")) {
    GTEST_SKIP() << "ImageMagick convert is not installed";
  }
  const ScopedTempDir dir;
  ASSERT_EQ(RunCommand({"convert",    "-size", "900x120",      "xc:white",   "-density",
                        "300",        "-font", "DejaVu-Serif", "-pointsize", "11",
                        "-fill",      "black", "-annotate",    "+20+80",     "aegmoswBHKR",
                        "-threshold", "50%",   "-type",        "bilevel",    dir.File("line.pbm")})
                .exitCode,
            0);
  const auto image = DecodeImage(dir.File("line.pbm"), 0);
  ASSERT_TRUE(image.has_value());
  const PageComponents components = FindPageComponents(ThresholdToBilevel(image->bitmap));
  ASSERT_GE(components.candidates.size(), 11u);
  std::mt19937 random(7);
  for (const Component& clean : components.candidates) {
    const GlyphShape& shape = clean.shape;
    if (shape.BlackCount() < 100) {
      continue;  // the dots of punctuation and accents are left to the strict test
    }
    auto black = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < shape.Width() && y < shape.Height() && shape.IsBlack(x, y);
    };
    GlyphShape noisy(shape.Width(), shape.Height());
    for (int y = 0; y < shape.Height(); ++y) {
      for (int x = 0; x < shape.Width(); ++x) {
        const bool onEdge = black(x - 1, y) != black(x, y) || black(x + 1, y) != black(x, y) ||
                            black(x, y - 1) != black(x, y) || black(x, y + 1) != black(x, y);
        const bool flip = onEdge && random() % 5 == 0;
        if (black(x, y) != flip) {
          noisy.SetBlack(x, y);
        }
      }
    }
    noisy.Seal();
    const GlyphComparison comparison = CompareGlyphs(shape, noisy);
    EXPECT_TRUE(comparison.sameGlyph)
        << "letter at x " << clean.x << ": " << comparison.differing << " pixels differ, blob "
        << comparison.largestDiffering << ", off the edge " << comparison.largestOffEdge;
  }
}

}  // namespace
}  // namespace pagefold::jbig2
