#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/generic_region_segment.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/lossless_symbols.h"
#include "jbig2/segments.h"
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
