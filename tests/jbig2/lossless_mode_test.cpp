#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/file_assembler.h"
#include "jbig2/generic_region_segment.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/lossless_symbols.h"
#include "jbig2/segments.h"
#include "jbig2/symbol_dictionary_segment.h"
#include "jbig2/text_region_segment.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::CorpusPath;
using pagefold::testing::HaveProgram;
using pagefold::testing::ReadFileBytes;
using pagefold::testing::RunCommand;
using pagefold::testing::ScopedTempDir;
using pagefold::testing::WriteFileBytes;
using testing::DecodeWithJbig2dec;
using testing::FromPbm;
using testing::GenericRegionFile;
using testing::SamePixels;

constexpr EncoderOptions kLossless = {true, 0.85, true};

// Lines of one font drawn by ImageMagick at 300 dpi, thresholded: every copy of a letter is
// the same shape, but copies land on different sub-pixel phases and so differ slightly.
std::optional<BilevelBitmap> RenderText(const ScopedTempDir& dir, const std::string& font,
                                        const std::string& points) {
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += "Sphinx of black quartz, judge my vow: 0123456789 (fjord) - Jackdaws love it.\n";
  }
  const std::string pbm = dir.File("text.pbm");
  const auto result = RunCommand({"convert",    "-size", "1700x900",  "xc:white",   "-density",
                                  "300",        "-font", font,        "-pointsize", points,
                                  "-fill",      "black", "-annotate", "+40+60",     text,
                                  "-threshold", "50%",   "-type",     "bilevel",    pbm});
  if (result.exitCode != 0) {
    return std::nullopt;
  }
  return FromPbm(ReadFileBytes(pbm));
}

// A source page: "font:points" is rendered, anything else is a file of the corpus.
struct PageSource {
  const char* name;
  const char* font;
  const char* points;
  const char* corpusFile;
};

std::optional<BilevelBitmap> LoadPage(const ScopedTempDir& dir, const PageSource& source,
                                      std::string& skipReason) {
  if (source.corpusFile == nullptr) {
    if (!HaveProgram("convert")) {
      skipReason = "ImageMagick convert is not installed";
      return std::nullopt;
    }
    return RenderText(dir, source.font, source.points);
  }
  const std::string path = CorpusPath(source.corpusFile);
  if (!std::filesystem::exists(path)) {
    skipReason = path + " is not there";
    return std::nullopt;
  }
  const auto image = DecodeImage(path, 0);
  if (!image) {
    return std::nullopt;
  }
  return ThresholdToBilevel(image->bitmap);
}

// The file's segments as a PDF's JBIG2Decode stream holds them: no file header, end-of-page or
// end-of-file segment (11 bytes each: number, flags, no referred-to segments, page, length 0).
std::string EmbeddedStream(const std::vector<std::uint8_t>& file) {
  constexpr std::size_t kFileHeader = 13;
  constexpr std::size_t kEndSegments = 2 * 11;
  return {file.begin() + kFileHeader, file.end() - kEndSegments};
}

// A one-page PDF drawing the page at 72 dpi, so that each image pixel is one device pixel.
std::string PdfOf(const BilevelBitmap& page, const std::vector<std::uint8_t>& file) {
  const std::string width = std::to_string(page.Width());
  const std::string height = std::to_string(page.Height());
  const std::string stream = EmbeddedStream(file);
  const std::string content = "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
          "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width " + width + " /Height " + height +
          " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /Length " +
          std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string pdf = "%PDF-1.5\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A PDF reader that draws page 1 at 72 dpi, or writes its image, to a PBM file. pdftoppm smooths
// and dithers the edges of a bilevel image drawn at its own size, so poppler's decoding is read
// through pdfimages.
struct Reader {
  const char* program;
  std::vector<std::string> (*command)(const std::string& pdf, const std::string& pbm);
};

const Reader kReaders[] = {
    {"pdfimages",
     [](const std::string& pdf, const std::string& pbm) {
       return std::vector<std::string>{
           "sh", "-c", "pdfimages \"$0\" \"$1\" && mv \"$1-000.pbm\" \"$1\"", pdf, pbm};
     }},
    {"mutool",
     [](const std::string& pdf, const std::string& pbm) {
       return std::vector<std::string>{"mutool", "draw", "-q", "-r", "72", "-o", pbm, pdf, "1"};
     }},
    {"gs",
     [](const std::string& pdf, const std::string& pbm) {
       return std::vector<std::string>{"gs",        "-q",
                                       "-dSAFER",   "-dBATCH",
                                       "-dNOPAUSE", "-sDEVICE=pbmraw",
                                       "-r72",      "-sOutputFile=" + pbm,
                                       pdf};
     }},
};

// Every installed reader's rendering of the file inside a PDF, compared with the page.
void ExpectReadersDrawExactly(const ScopedTempDir& dir, const BilevelBitmap& page,
                              const std::vector<std::uint8_t>& file, const std::string& what) {
  const std::string pdf = dir.File("page.pdf");
  WriteFileBytes(pdf, PdfOf(page, file));
  for (const Reader& reader : kReaders) {
    if (!HaveProgram(reader.program)) {
      continue;
    }
    const std::string pbm = dir.File(std::string(reader.program) + ".pbm");
    std::filesystem::remove(pbm);
    const auto run = RunCommand(reader.command(pdf, pbm));
    ASSERT_EQ(run.exitCode, 0) << reader.program << " " << what << ": " << run.output;
    const auto drawn = FromPbm(ReadFileBytes(pbm));
    ASSERT_TRUE(drawn.has_value()) << reader.program << " " << what;
    EXPECT_TRUE(SamePixels(*drawn, page)) << reader.program << " " << what;
  }
}

class LosslessPageTest : public ::testing::TestWithParam<PageSource> {};

// Rendered text and scans: jbig2dec and the PDF readers draw the lossless file pixel for pixel,
// where plain symbol mode changes pixels of the scans.
TEST_P(LosslessPageTest, DecodesToTheSourcePixels) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const ScopedTempDir dir;
  std::string skipReason;
  const std::optional<BilevelBitmap> page = LoadPage(dir, GetParam(), skipReason);
  if (!skipReason.empty()) {
    GTEST_SKIP() << skipReason;
  }
  ASSERT_TRUE(page.has_value());
  if (GetParam().corpusFile != nullptr) {
    const auto lossy = DecodeWithJbig2dec(dir, EncodeJbig2File(*page, {true, 0.85, false}));
    ASSERT_TRUE(lossy.page.has_value()) << lossy.run.output;
    ASSERT_FALSE(SamePixels(*lossy.page, *page)) << "the scan would not need refinements";
  }

  const std::vector<std::uint8_t> file = EncodeJbig2File(*page, kLossless);
  const auto decoded = DecodeWithJbig2dec(dir, file);
  EXPECT_EQ(decoded.run.output.find("WARNING"), std::string::npos) << decoded.run.output;
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  EXPECT_TRUE(SamePixels(*decoded.page, *page));
  ExpectReadersDrawExactly(dir, *page, file, GetParam().name);
  // Generic mode takes the symbols when they are smaller, and stays exact.
  const std::vector<std::uint8_t> generic = EncodeJbig2File(*page, {});
  EXPECT_LE(generic.size(), file.size());
  const auto genericDecoded = DecodeWithJbig2dec(dir, generic);
  ASSERT_TRUE(genericDecoded.page.has_value()) << genericDecoded.run.output;
  EXPECT_TRUE(SamePixels(*genericDecoded.page, *page));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LosslessPageTest,
    ::testing::Values(PageSource{"DejaVuSerif", "DejaVu-Serif", "10", nullptr},
                      PageSource{"NimbusSans", "Nimbus-Sans-Regular", "9", nullptr},
                      PageSource{"C059", "C059-Roman", "12", nullptr},
                      PageSource{"DejaVuSansMono", "DejaVu-Sans-Mono", "8", nullptr},
                      PageSource{"Scan8071", nullptr, nullptr, "tesseract-test/8071_093.3B.tif"},
                      PageSource{"Eurotext", nullptr, nullptr, "tesseract-test/eurotext.tif"},
                      PageSource{"Phototest", nullptr, nullptr, "tesseract-test/phototest.tif"},
                      PageSource{"Typewriter", nullptr, nullptr, "ocrmypdf/typewriter.png"}),
    [](const ::testing::TestParamInfo<PageSource>& info) { return info.param.name; });

// Printed text repeats letters in a few exact variants each; the variants close to their
// letter's symbol go to a second dictionary as refinements of it (the page test above checks
// that the readers draw this page exactly).
TEST(LosslessSymbolsTest, VariantsOfALetterAreRefinedFromItsSymbol) {
  const ScopedTempDir dir;
  std::string skipReason;
  const std::optional<BilevelBitmap> page =
      LoadPage(dir, {"Phototest", nullptr, nullptr, "tesseract-test/phototest.tif"}, skipReason);
  if (!skipReason.empty()) {
    GTEST_SKIP() << skipReason;
  }
  ASSERT_TRUE(page.has_value());
  const auto segments = CodeLosslessSymbols(*page, 0.85);
  ASSERT_TRUE(segments.has_value());
  EXPECT_FALSE(segments->derivedDictionary.empty());
}

// A ring glyph, then copies that each move a few edge pixels of the copy before: every copy is
// closer to the one before it than to the first, as a scanned glyph drifts along a line.
BilevelBitmap DriftingCopiesPage() {
  constexpr std::int32_t kSize = 40;
  BilevelBitmap glyph(kSize, kSize);
  for (std::int32_t y = 0; y < kSize; ++y) {
    for (std::int32_t x = 0; x < kSize; ++x) {
      const std::int32_t dx = 2 * x - (kSize - 1);
      const std::int32_t dy = 2 * y - (kSize - 1);
      const std::int32_t distance = dx * dx + dy * dy;
      glyph.SetBlack(x, y, distance <= 36 * 36 && distance >= 22 * 22);
    }
  }
  constexpr int kCopies = 24;
  BilevelBitmap page(kCopies * 56 + 16, 72);
  std::mt19937 random(7);
  for (int copy = 0; copy < kCopies; ++copy) {
    for (int moved = 0; moved < 10;) {
      const auto x = static_cast<std::int32_t>(random() % (kSize - 4)) + 2;
      const auto y = static_cast<std::int32_t>(random() % (kSize - 4)) + 2;
      const bool black = glyph.IsBlack(x, y);
      // Pixels on the ring's edges, which is thick enough to stay one piece.
      if (black != glyph.IsBlack(x + 1, y) || black != glyph.IsBlack(x - 1, y) ||
          black != glyph.IsBlack(x, y - 1) || black != glyph.IsBlack(x, y + 1)) {
        glyph.SetBlack(x, y, !black);
        ++moved;
      }
    }
    for (std::int32_t y = 0; y < kSize; ++y) {
      for (std::int32_t x = 0; x < kSize; ++x) {
        page.SetBlack(16 + copy * 56 + x, 16 + y, glyph.IsBlack(x, y));
      }
    }
  }
  return page;
}

// Symbol IDs that the symbols of the second dictionary refine from, as jbig2dec reports them,
// and how many symbols the first one exports; nullopt when jbig2dec does not report them.
struct DerivedReferences {
  std::uint32_t inputCount = 0;
  std::vector<std::uint32_t> ids;
};
std::optional<DerivedReferences> ReferencesOfDerivedSymbols(const ScopedTempDir& dir,
                                                            const std::vector<std::uint8_t>& file) {
  const std::string input = dir.File("derived.jb2");
  WriteFileBytes(input, testing::AsString(file));
  const auto run = RunCommand({"jbig2dec", "-v", "4", "-t", "pbm", "-o", "/dev/null", input});
  std::istringstream lines(run.output);
  std::optional<DerivedReferences> found;
  for (std::string line; std::getline(lines, line);) {
    const std::string first = "segment 0x00000001";
    if (const auto at = line.find(" exported syms");
        at != std::string::npos && line.find(first) != std::string::npos) {
      const auto start = line.rfind(' ', at - 1) + 1;
      found = DerivedReferences{static_cast<std::uint32_t>(std::stoul(line.substr(start))), {}};
    }
    const std::string refinement = "refinement of ID ";
    if (const auto at = line.find(refinement);
        found && at != std::string::npos && line.find("segment 0x00000002") != std::string::npos) {
      found->ids.push_back(
          static_cast<std::uint32_t>(std::stoul(line.substr(at + refinement.size()))));
    }
  }
  return found;
}

// Copies that drift from their first: exact copies become symbols of the second dictionary refined
// from earlier copies, as that codes smaller, and jbig2dec and the PDF readers draw the page
// exactly.
TEST(LosslessSymbolsTest, DriftingCopiesRefineFromEarlierCopies) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const ScopedTempDir dir;
  const BilevelBitmap page = DriftingCopiesPage();
  const std::vector<std::uint8_t> file = EncodeJbig2File(page, kLossless);
  const auto decoded = DecodeWithJbig2dec(dir, file);
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  EXPECT_TRUE(SamePixels(*decoded.page, page));
  ExpectReadersDrawExactly(dir, page, file, "drifting copies");

  const auto references = ReferencesOfDerivedSymbols(dir, file);
  if (!references) {
    GTEST_SKIP() << "jbig2dec does not report the symbol dictionaries";
  }
  // IDs past the first dictionary's symbols are new symbols of the second one.
  EXPECT_NE(std::count_if(references->ids.begin(), references->ids.end(),
                          [&](std::uint32_t id) { return id >= references->inputCount; }),
            0);
}

// New symbols refining from new symbols decoded before them, in an order that takes a height
// again after a lower one: jbig2dec draws every one exactly.
TEST(DerivedSymbolsTest, NewSymbolsRefineFromEarlierNewSymbols) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const BilevelBitmap base = testing::Block(14, 12);
  BilevelBitmap tall = base;  // refined from the input symbol
  tall.SetBlack(3, 4, false);
  tall.SetBlack(9, 7, false);
  BilevelBitmap low(14, 10);  // lower, refined from `tall`
  for (std::int32_t y = 0; y < 10; ++y) {
    for (std::int32_t x = 0; x < 14; ++x) {
      low.SetBlack(x, y, tall.IsBlack(x, y + 1));
    }
  }
  low.SetBlack(0, 0, false);
  BilevelBitmap tallAgain = tall;  // refined from `low`: height 12 comes back
  tallAgain.SetBlack(13, 11, false);
  tallAgain.SetBlack(6, 6, false);
  BilevelBitmap wide(16, 12);  // refined from the input symbol, the same height as `tall`
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 1; x < 15; ++x) {
      wide.SetBlack(x, y, base.IsBlack(x - 1, y));
    }
  }
  wide.SetBlack(15, 5, true);
  const std::vector<DerivedSymbol> derived = {
      {&tallAgain, 1, &low, 0, 1, true},
      {&low, 3, &tall, 0, -1, true},
      {&wide, 0, &base, 1, 0, false},
      {&tall, 0, &base, 0, 0, false},
  };
  const SymbolDictionary first = SymbolDictionaryData({base});
  const SymbolDictionary second = DerivedSymbolDictionaryData(1, derived);

  BilevelBitmap page(100, 30);
  std::vector<SymbolInstance> instances;
  std::vector<const BilevelBitmap*> byId(1 + derived.size());
  byId[0] = &base;
  for (std::size_t i = 0; i < derived.size(); ++i) {
    const std::uint32_t id = 1 + second.idOf[i];
    byId[id] = derived[i].bitmap;
    const auto x = static_cast<std::int32_t>(4 + 20 * i);
    instances.push_back({id, x, 8, 0});
    for (std::int32_t y = 0; y < derived[i].bitmap->Height(); ++y) {
      for (std::int32_t dx = 0; dx < derived[i].bitmap->Width(); ++dx) {
        page.SetBlack(x + dx, 8 + y, derived[i].bitmap->IsBlack(dx, y));
      }
    }
  }
  FileAssembler file(1);
  file.BeginPage(page, true);
  const std::uint32_t inputs = file.Add(SegmentType::SymbolDictionary, first.data, {}, true);
  const std::uint32_t news = file.Add(SegmentType::SymbolDictionary, second.data, {inputs}, true);
  file.Add(SegmentType::ImmediateTextRegion,
           TextRegionData(static_cast<std::uint32_t>(page.Width()),
                          static_cast<std::uint32_t>(page.Height()), instances, byId),
           {inputs, news});
  file.EndPage();
  const ScopedTempDir dir;
  const auto decoded = DecodeWithJbig2dec(dir, file.Finish());
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  EXPECT_TRUE(SamePixels(*decoded.page, page)) << decoded.run.output;
}

// A page with noise, text-like strokes and runs of repeated rows, so that every template pixel
// and typical prediction's skipped rows matter.
BilevelBitmap MixedPage() {
  BilevelBitmap page(203, 157);
  std::mt19937 random(2203);
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    for (std::int32_t x = 0; x < page.Width(); ++x) {
      bool black = false;
      if (y < 40) {
        black = random() % 3 == 0;
      } else if (y < 80) {
        black = (x / 7 + y / 9) % 3 == 0;
      } else if (y < 120) {
        black = x % 11 < 4 && x > 20;  // the same row forty times
      } else {
        black = random() % 17 == 0;
      }
      page.SetBlack(x, y, black);
    }
  }
  return page;
}

// Every template, with and without typical prediction, and adaptive pixels away from their
// nominal places: jbig2dec and the PDF readers draw the region exactly.
TEST(GenericTemplatesTest, EveryTemplateAndTypicalPredictionDecodeExactly) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const BilevelBitmap page = MixedPage();
  const GenericCoding codings[] = {
      {0, kPageAdaptivePixels, false},       {0, kPageAdaptivePixels, true},
      {0, kNominalAdaptivePixels, true},     {1, {3, -1, 0, 0, 0, 0, 0, 0}, false},
      {1, {-4, -2, 0, 0, 0, 0, 0, 0}, true}, {2, {2, -1, 0, 0, 0, 0, 0, 0}, false},
      {2, {5, -3, 0, 0, 0, 0, 0, 0}, true},  {3, {2, -1, 0, 0, 0, 0, 0, 0}, false},
      {3, {-6, -1, 0, 0, 0, 0, 0, 0}, true}};
  for (const GenericCoding& coding : codings) {
    const std::string what = "template " + std::to_string(coding.templateNumber) +
                             (coding.typicalPrediction ? " TPGDON" : "") + " A1 " +
                             std::to_string(coding.adaptive[0]) + "," +
                             std::to_string(coding.adaptive[1]);
    const std::vector<std::uint8_t> file = GenericRegionFile(page, coding);
    const ScopedTempDir dir;
    const auto decoded = DecodeWithJbig2dec(dir, file);
    ASSERT_TRUE(decoded.page.has_value()) << what << ": " << decoded.run.output;
    EXPECT_TRUE(SamePixels(*decoded.page, page)) << what;
    ExpectReadersDrawExactly(dir, page, file, what);
  }
}

// The page's coding is chosen by size among the templates, with and without typical prediction.
TEST(GenericTemplatesTest, ChoiceIsTheSmallestOnASmallPage) {
  const BilevelBitmap page = MixedPage();
  const std::size_t chosen = GenericRegionData(page, 0, 0, ChooseGenericCoding(page)).size();
  for (int templateNumber = 0; templateNumber < 4; ++templateNumber) {
    for (bool typical : {false, true}) {
      const AdaptivePixels adaptive = templateNumber == 0 ? kPageAdaptivePixels
                                      : templateNumber == 1
                                          ? AdaptivePixels{3, -1, 0, 0, 0, 0, 0, 0}
                                          : AdaptivePixels{2, -1, 0, 0, 0, 0, 0, 0};
      EXPECT_LE(chosen, GenericRegionData(page, 0, 0, {templateNumber, adaptive, typical}).size())
          << templateNumber << " " << typical;
    }
  }
}

// pdf.js draws typical prediction wrongly unless the adaptive pixels sit at their nominal places
// (it numbers the template pixels by position, which changes the pseudo-pixel's context), so
// typical prediction is only tried with the nominal places.
TEST(GenericTemplatesTest, TypicalPredictionComesOnlyWithNominalAdaptivePixels) {
  const std::pair<GenericCoding, AdaptivePixels> cases[] = {
      {{0, kPageAdaptivePixels, false}, kNominalAdaptivePixels},
      {{0, kDenseTextAdaptivePixels, false}, kNominalAdaptivePixels},
      {{0, kNominalAdaptivePixels, false}, kNominalAdaptivePixels},
      {{1, {-4, -2, 0, 0, 0, 0, 0, 0}, false}, {3, -1, 0, 0, 0, 0, 0, 0}},
      {{2, {2, -1, 0, 0, 0, 0, 0, 0}, false}, {2, -1, 0, 0, 0, 0, 0, 0}},
      {{3, {-6, -1, 0, 0, 0, 0, 0, 0}, false}, {2, -1, 0, 0, 0, 0, 0, 0}}};
  for (const auto& [coding, nominal] : cases) {
    const GenericCoding predicted = TypicalPredictionCandidate(coding);
    EXPECT_TRUE(predicted.typicalPrediction);
    EXPECT_EQ(predicted.templateNumber, coding.templateNumber);
    EXPECT_EQ(predicted.adaptive, nominal) << "template " << coding.templateNumber;
  }
  const GenericCoding chosen = ChooseGenericCoding(MixedPage());
  if (chosen.typicalPrediction) {
    EXPECT_EQ(chosen.adaptive, TypicalPredictionCandidate(chosen).adaptive);
  }
}

}  // namespace
}  // namespace pagefold::jbig2
