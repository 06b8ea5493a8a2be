// Layered grey and colour pages, end to end: document pages drawn from real text are converted
// with and without layers, and the files are judged by qpdf, pdfimages and three renderers; a
// map page shows how far the colours of its marks move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image_to_pdf.h"
#include "mark_colours.h"
#include "store/deployment.h"
#include "support/reference_decoding.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::MagickSamples;
using testing::PdfImageRows;
using testing::Psnr;
using testing::RunCommand;
using testing::ScopedTempDir;

// Quarter-scale renders at 100 dpi: close enough to see a missing, misplaced or wrongly coloured
// layer, far enough to ignore how each renderer smooths edges.
constexpr const char* kRenderDpi = "100";
constexpr double kRenderersAgree = 28;  // dB between two renderers' pictures of the page
constexpr double kPageRecomposed = 30;  // dB between the layered page and its source
// CIE76 colour difference that marks may gain on a layered page over the plain one.
constexpr float kFewUnits = 3;

struct PageCase {
  const char* name;
  const char* kind;  // document_page.sh's page kind
  bool jpeg;         // colour as JPEG rather than JPEG 2000
  std::size_t inks;  // inks painted at least (0: a plain page), each a JBIG2 stencil mask
  std::size_t mostInks;
  double largestShareOfPlain;  // layered size / plain size
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<PageCase>& Cases() {
  static const std::vector<PageCase> cases = {
      // Black body text, a blue heading and a red stamp.
      {"ColourDocument", "colour", false, 3, 4, 0.5},
      {"ColourDocumentAsJpeg", "colour", true, 3, 4, 0.5},
      // In grey the heading and the stamp are a little paler than the text.
      {"GreyDocument", "grey", false, 1, 3, 1.0},
      {"BlackTextOnColourScan", "black", false, 1, 1, 0.5},
      {"Photograph", "photo", false, 0, 0, 1.05},
  };
  return cases;
}

// Converts pages with and without layers and renders them with the readers we did not write.
class LayeredPages : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"convert", "qpdf", "pdfimages", "pdftoppm", "mutool", "fold"}) {
      if (!testing::HaveProgram(tool)) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    encoder_ = tools_.DeployJbig2Encoder();
  }

  std::int64_t Convert(const std::string& source, const std::string& pdf, bool layered, bool jpeg) {
    ConversionOptions options;
    options.Mrc = layered;
    options.ColourAsJpeg2000 = !jpeg;
    FileLog log;
    ConvertImageToPdf(tools_, encoder_, "", source, pdf, options, &log);
    const auto check = RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    return static_cast<std::int64_t>(std::filesystem::file_size(pdf));
  }

  // The page drawn by `renderer` at `dpi`, as RGB samples, `scale` applied.
  std::vector<std::uint8_t> Render(const std::string& renderer, const std::string& pdf,
                                   const std::string& dpi, const std::string& scale) {
    const std::string out = dir_.File(renderer + ".png");
    std::vector<std::string> argv;
    if (renderer == "pdftoppm") {
      argv = {"pdftoppm", "-r", dpi, "-png", "-singlefile", pdf, dir_.File("pdftoppm")};
    } else if (renderer == "mutool") {
      argv = {"mutool", "draw", "-q", "-r", dpi, "-o", out, pdf, "1"};
    } else {
      argv = {
          "gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r" + dpi, "-sOutputFile=" + out,
          pdf};
    }
    const auto result = RunCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return MagickSamples(out, "rgb", {"-scale", scale});
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  std::string encoder_;
};

class LayeredPagesTest : public LayeredPages, public ::testing::WithParamInterface<PageCase> {
 protected:
  std::vector<std::uint8_t> Quarter(const std::string& renderer, const std::string& pdf) {
    return Render(renderer, pdf, kRenderDpi, "25%");
  }
};

TEST_P(LayeredPagesTest, LayersAreSmallAndDrawTheSamePage) {
  const PageCase& c = GetParam();
  const std::string source = dir_.File(std::string(c.kind) + ".tif");
  const auto drawn = RunCommand({PAGEFOLD_DOCUMENT_PAGE, c.kind, source});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  const std::int64_t plain = Convert(source, dir_.File("plain.pdf"), false, c.jpeg);
  const std::string pdf = dir_.File("layered.pdf");
  const std::int64_t layered = Convert(source, pdf, true, c.jpeg);
  EXPECT_LE(layered, c.largestShareOfPlain * plain) << "plain " << plain;

  // pdfimages: num type width height color comp bpc enc ...
  const auto rows = PdfImageRows(pdf);
  ASSERT_GE(rows.size(), 1 + c.inks);
  ASSERT_LE(rows.size(), 1 + c.mostInks);
  if (c.inks == 0) {
    EXPECT_EQ(rows[0][2], "image");
  } else {
    EXPECT_EQ(rows[0][5], std::string(c.kind) == "grey" ? "gray" : "rgb");
    EXPECT_EQ(rows[0][8], c.jpeg ? "jpeg" : "jpx");
    for (std::size_t ink = 1; ink < rows.size(); ++ink) {
      EXPECT_EQ(rows[ink][2], "stencil");
      EXPECT_EQ(rows[ink][8], "jbig2");
    }
  }
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "1");
  }

  const std::vector<std::uint8_t> poppler = Quarter("pdftoppm", pdf);
  const std::vector<std::uint8_t> original =
      MagickSamples(source, "rgb", {"-resize", "583x827!", "-scale", "25%"});
  EXPECT_GE(Psnr(poppler, original), kPageRecomposed);
  EXPECT_GE(Psnr(poppler, Quarter("mutool", pdf)), kRenderersAgree);
  if (testing::HaveProgram("gs")) {
    EXPECT_GE(Psnr(poppler, Quarter("gs", pdf)), kRenderersAgree);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, LayeredPagesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A map: thick lines in six colours that cross one another and their labels, and black text.
// Rendered at the page's own resolution, each colour's marks stay as close to the source as the
// plain page's do (a few units of colour difference more at most), black text stays black, and
// the layers stay far smaller.
TEST_F(LayeredPages, MarksKeepTheirColours) {
  const std::string source = dir_.File("map.tif");
  const auto drawn = RunCommand({PAGEFOLD_MAP_PAGE, source, "300", "small"});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  const auto colours = testing::ReadMarkColours(PAGEFOLD_MAP_COLOURS);
  const std::vector<std::uint8_t> original = MagickSamples(source, "rgb");
  const std::int64_t plain = Convert(source, dir_.File("plain.pdf"), false, false);
  const auto plainDifferences = testing::MarkColourDifferences(
      original, Render("pdftoppm", dir_.File("plain.pdf"), "300", "100%"), colours);
  const std::int64_t layered = Convert(source, dir_.File("layered.pdf"), true, false);
  const auto layeredDifferences = testing::MarkColourDifferences(
      original, Render("pdftoppm", dir_.File("layered.pdf"), "300", "100%"), colours);
  EXPECT_LE(layered, plain / 3) << "plain " << plain;

  ASSERT_EQ(layeredDifferences.size(), colours.size() + 1);
  for (std::size_t k = 0; k < layeredDifferences.size(); ++k) {
    const auto& was = plainDifferences[k];
    const auto& is = layeredDifferences[k];
    SCOPED_TRACE(is.name);
    // Enough of each colour's ink to judge it.
    EXPECT_GE(is.pixels, 1000u);
    EXPECT_LE(is.median, std::max(was.median, 3.0F) + kFewUnits);
    EXPECT_LE(is.percentile90, std::max(was.percentile90, 6.0F) + kFewUnits);
  }
  // Black text is painted black at full resolution, not blurred into the paper.
  const auto black = std::find_if(layeredDifferences.begin(), layeredDifferences.end(),
                                  [](const auto& row) { return row.name == "black"; });
  ASSERT_NE(black, layeredDifferences.end());
  EXPECT_LE(black->percentile90, 10);
}

// The words of a text, lower case, letters and digits only.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The length of the longest common subsequence of two sequences.
template <typename Sequence>
std::size_t CommonInOrder(const Sequence& one, const Sequence& other) {
  std::vector<std::size_t> row(other.size() + 1);
  for (const auto& item : one) {
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= other.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = item == other[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return row.back();
}

struct Reading {
  double words = 0;       // share of the true words read, in order
  double characters = 0;  // the same for their characters
};

Reading ReadingOf(const std::string& truth, const std::string& read) {
  const std::vector<std::string> trueWords = Words(truth);
  const std::vector<std::string> readWords = Words(read);
  std::string trueCharacters;
  std::string readCharacters;
  for (const auto& word : trueWords) {
    trueCharacters += word + " ";
  }
  for (const auto& word : readWords) {
    readCharacters += word + " ";
  }
  return {
      static_cast<double>(CommonInOrder(trueWords, readWords)) / trueWords.size(),
      static_cast<double>(CommonInOrder(trueCharacters, readCharacters)) / trueCharacters.size()};
}

struct ReadingCase {
  const char* kind;  // document_page.sh's page kind
  const char* dpi;
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << c.kind << " " << c.dpi << " dpi";
}

class LayeredReadingTest : public LayeredPages,
                           public ::testing::WithParamInterface<ReadingCase> {};

// Tesseract reads the layered page, rendered at the page's resolution, at least as well as the
// scanned page itself: no letter loses its dot, no full stop is taken for dust, no stroke breaks.
TEST_P(LayeredReadingTest, LayeredPagesReadAsWellAsTheirSource) {
  if (!testing::HaveProgram("tesseract")) {
    GTEST_SKIP() << "tesseract is not installed";
  }
  const ReadingCase& c = GetParam();
  const std::string source = dir_.File("page.tif");
  const std::string truth = dir_.File("page.txt");
  const auto drawn = RunCommand({PAGEFOLD_DOCUMENT_PAGE, c.kind, source, truth, c.dpi});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  const std::string pdf = dir_.File("layered.pdf");
  Convert(source, pdf, true, false);
  ASSERT_EQ(RunCommand({"pdftoppm", "-r", c.dpi, "-png", "-singlefile", pdf, dir_.File("render")})
                .exitCode,
            0);
  const auto read = [](const std::string& image) {
    const auto result = RunCommand({"tesseract", image, "-", "-l", "eng"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  };
  const std::string text = testing::ReadFileBytes(truth);
  const Reading fromSource = ReadingOf(text, read(source));
  const Reading fromLayers = ReadingOf(text, read(dir_.File("render.png")));
  // The page was read at all.
  EXPECT_GE(fromSource.words, 0.9);
  EXPECT_GE(fromLayers.words, fromSource.words);
  EXPECT_GE(fromLayers.characters, fromSource.characters);
}

// Grey text pages without the photograph and stamp, whose reading depends on how Tesseract
// finds the lines beside them.
INSTANTIATE_TEST_SUITE_P(Pages, LayeredReadingTest,
                         ::testing::Values(ReadingCase{"greytext", "150"},
                                           ReadingCase{"greytext", "200"},
                                           ReadingCase{"greytext", "300"}),
                         [](const auto& info) {
                           return std::string(info.param.kind) + info.param.dpi;
                         });

}  // namespace
}  // namespace pagefold
