#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "jbig2/generic_region_segment.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/segments.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using testing::DecodeWithJbig2dec;
using testing::GenericRegionFile;
using testing::SamePixels;

// RenderedText is a line of print drawn by ImageMagick; the other pages are made in code.
enum class Fill { White, Black, Noise, Stripes, Text, Sparse, RenderedText };

struct GenericCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  Fill fill;
};

BilevelBitmap MakePage(const GenericCase& c) {
  BilevelBitmap page(c.width, c.height);
  std::mt19937 random(static_cast<std::uint32_t>(c.width * 7919 + c.height));
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t x = 0; x < c.width; ++x) {
      bool black = false;
      switch (c.fill) {
        case Fill::White:
        case Fill::Sparse:  // its marks are set below
        case Fill::RenderedText:
          break;
        case Fill::Black:
          black = true;
          break;
        case Fill::Noise:
          black = (random() & 1) != 0;
          break;
        case Fill::Stripes:
          black = ((x + y) / 3) % 2 == 0;
          break;
        case Fill::Text:
          // Rows of letter-sized blocks with holes, like lines of print.
          black = (y % 40) >= 10 && (y % 40) < 30 && (x % 17) < 12 &&
                  !((x % 17) > 3 && (x % 17) < 8 && (y % 40) > 14 && (y % 40) < 24);
          break;
      }
      page.SetBlack(x, y, black);
    }
  }
  if (c.fill == Fill::Sparse) {
    // Lone dots at both ends of bytes and in the corners, and short strokes, each in a wide
    // white neighbourhood: the rows above and below them are the white runs coded wholesale.
    for (const auto& [x, y] : {std::pair{0, 0},
                               {7, 100},
                               {8, 101},
                               {15, 300},
                               {c.width - 1, 0},
                               {c.width - 9, 700},
                               {0, c.height - 1},
                               {c.width - 1, c.height - 1}}) {
      page.SetBlack(x, y, true);
    }
    for (std::int32_t i = 0; i < 6; ++i) {
      page.SetBlack(600 + i, 900, true);    // across a byte boundary
      page.SetBlack(1500, 1200 + i, true);  // down a column
      page.SetBlack(2000 + i, 400 + i, true);
    }
  }
  return page;
}

// A line of DejaVu Sans at 8 pt and 300 dpi, thresholded to black and white.
std::optional<BilevelBitmap> RenderTextLine(const pagefold::testing::ScopedTempDir& dir,
                                            std::int32_t width, std::int32_t height) {
  const std::string pbm = dir.File("line.pbm");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string text = "Pack my box with five dozen liquor jugs, 0123456789 (lazy dog).";
  const auto result = pagefold::testing::RunCommand(
      {"convert",     "-size",      size,  "xc:white", "-density", "300",       "-font",
       "DejaVu-Sans", "-pointsize", "8",   "-fill",    "black",    "-annotate", "+6+50",
       text,          "-threshold", "50%", "-type",    "bilevel",  pbm});
  if (result.exitCode != 0) {
    return std::nullopt;
  }
  return testing::FromPbm(testing::ReadFileBytes(pbm));
}

class GenericModeTest : public ::testing::TestWithParam<GenericCase> {};

TEST_P(GenericModeTest, Jbig2decReadsBackTheExactBitmap) {
  if (!pagefold::testing::HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const GenericCase& c = GetParam();
  const pagefold::testing::ScopedTempDir dir;
  BilevelBitmap page = MakePage(c);
  if (c.fill == Fill::RenderedText) {
    if (!pagefold::testing::HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick convert is not installed";
    }
    const std::optional<BilevelBitmap> line = RenderTextLine(dir, c.width, c.height);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->Width(), c.width);
    ASSERT_EQ(line->Height(), c.height);
    const auto bits = line->Bits();
    ASSERT_NE(std::count(bits.begin(), bits.end(), 0), std::ssize(bits)) << "no text was drawn";
    page = *line;
  }
  const auto decoded = DecodeWithJbig2dec(dir, EncodeJbig2File(page, {}));
  EXPECT_EQ(decoded.run.exitCode, 0) << decoded.run.output;
  EXPECT_EQ(decoded.run.output.find("WARNING"), std::string::npos) << decoded.run.output;
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  EXPECT_TRUE(SamePixels(*decoded.page, page));
}

INSTANTIATE_TEST_SUITE_P(Pages, GenericModeTest,
                         ::testing::Values(
                             // name, width, height, content
                             GenericCase{"OnePixelWhite", 1, 1, Fill::White},
                             GenericCase{"OnePixelBlack", 1, 1, Fill::Black},
                             GenericCase{"EmptyPage", 640, 480, Fill::White},
                             GenericCase{"AllBlack", 333, 101, Fill::Black},
                             GenericCase{"OddWidthNoise", 77, 45, Fill::Noise},
                             GenericCase{"OneColumn", 1, 300, Fill::Noise},
                             GenericCase{"OneRow", 999, 1, Fill::Noise},
                             GenericCase{"Stripes", 1001, 97, Fill::Stripes},
                             GenericCase{"TextLike", 1203, 405, Fill::Text},
                             GenericCase{"SparsePage", 2395, 1801, Fill::Sparse},
                             GenericCase{"RenderedTextLine", 1501, 72, Fill::RenderedText}),
                         [](const ::testing::TestParamInfo<GenericCase>& info) {
                           return info.param.name;
                         });

// Each page is coded with whichever set of adaptive pixels suits it: both must decode, and the
// choice must not cost size.
TEST(GenericModeTest, EitherSetOfAdaptivePixelsReadsBackExactly) {
  if (!pagefold::testing::HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  for (const GenericCase& c :
       {GenericCase{"text", 1203, 405, Fill::Text}, GenericCase{"noise", 301, 260, Fill::Noise}}) {
    const BilevelBitmap page = MakePage(c);
    std::size_t smallest = SIZE_MAX;
    for (const AdaptivePixels& adaptive : {kPageAdaptivePixels, kDenseTextAdaptivePixels}) {
      const std::vector<std::uint8_t> file = GenericRegionFile(page, adaptive);
      smallest = std::min(smallest, file.size());
      const pagefold::testing::ScopedTempDir dir;
      const auto decoded = DecodeWithJbig2dec(dir, file);
      ASSERT_TRUE(decoded.page.has_value()) << c.name << ": " << decoded.run.output;
      EXPECT_TRUE(SamePixels(*decoded.page, page)) << c.name;
    }
    // Chosen on a sample of rows; on these regular pages the sample speaks for the page. Other
    // templates, or symbols, may code it smaller still.
    EXPECT_LE(EncodeJbig2File(page, {}).size(), smallest) << c.name;
  }
}

// Long white stretches are coded as runs, in context 0 only where every template pixel of each
// template is white: ink just inside the reach of an adaptive pixel, rows repeated for typical
// prediction and a width that ends mid-byte must all read back exactly.
TEST(GenericModeTest, WhiteRunsReadBackExactlyWithEveryTemplate) {
  if (!pagefold::testing::HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  BilevelBitmap page(1001, 230);
  std::mt19937 random(1001);
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    // Rows 100..139 repeat one pattern; the rest hold a few specks each.
    if (y >= 100 && y < 140) {
      for (std::int32_t x = 300; x < 1001; x += 97) {
        page.SetBlack(x, y, true);
      }
    } else if (y % 3 == 0) {
      page.SetBlack(static_cast<std::int32_t>(random() % 1001), y, true);
    }
  }
  page.SetBlack(1000, 0, true);  // the last pixel of a row
  page.SetBlack(0, 229, true);
  page.SetBlack(5, 200, true);  // seen from the row below through A1 (5, -1) only
  const GenericCoding codings[] = {
      {0, kPageAdaptivePixels, false},       {0, kDenseTextAdaptivePixels, false},
      {0, kNominalAdaptivePixels, true},     {1, {3, -1, 0, 0, 0, 0, 0, 0}, true},
      {2, {2, -1, 0, 0, 0, 0, 0, 0}, false}, {3, {-6, -1, 0, 0, 0, 0, 0, 0}, true}};
  for (const GenericCoding& coding : codings) {
    const std::string what = "template " + std::to_string(coding.templateNumber) +
                             (coding.typicalPrediction ? " TPGDON" : "");
    const pagefold::testing::ScopedTempDir dir;
    const auto decoded = DecodeWithJbig2dec(dir, GenericRegionFile(page, coding));
    ASSERT_TRUE(decoded.page.has_value()) << what << ": " << decoded.run.output;
    EXPECT_TRUE(SamePixels(*decoded.page, page)) << what;
  }
}

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// The caller finds width, height and two zero resolutions as one 16-byte pattern within bytes
// 10 .. 3081 of the file and writes the resolution there.
TEST(Jbig2FileTest, PageInformationLiesWhereTheCallerLooksForIt) {
  for (bool symbolMode : {false, true}) {
    const BilevelBitmap page = MakePage({"", 2480, 3508, Fill::Text});
    const std::vector<std::uint8_t> file = EncodeJbig2File(page, {symbolMode, 0.4005});
    // File header: ID string, flags "sequential, page count known", one page.
    const std::vector<std::uint8_t> header = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A,
                                              0x0A, 0x01, 0x00, 0x00, 0x00, 0x01};
    ASSERT_GT(file.size(), 40u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 13), header);
    std::vector<std::uint8_t> pattern = {0x00, 0x00, 0x09, 0xB0, 0x00, 0x00, 0x0D, 0xB4};
    pattern.resize(16, 0x00);
    const auto window = std::min<std::size_t>(file.size(), 3082);
    const auto found =
        std::search(file.begin() + 10, file.begin() + window, pattern.begin(), pattern.end());
    ASSERT_NE(found, file.begin() + window) << "symbol mode " << symbolMode;
    const auto at = static_cast<std::size_t>(found - file.begin());
    EXPECT_EQ(BigEndian32(file, at), 2480u);
    EXPECT_EQ(BigEndian32(file, at + 4), 3508u);
    EXPECT_EQ(file[at - 7], 48) << "the pattern is the page information segment's data";
  }
}

}  // namespace
}  // namespace pagefold::jbig2
