// Layered grey and colour pages, end to end: document pages drawn from real text are converted
// with and without layers, and the files are judged by qpdf, pdfimages and three renderers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image_to_pdf.h"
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

enum class Expect { kStencil, kOneColour, kPlain };

struct PageCase {
  const char* name;
  const char* kind;  // document_page.sh's page kind
  bool jpeg;         // colour as JPEG rather than JPEG 2000
  Expect expect;
  double largestShareOfPlain;  // layered size / plain size
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<PageCase>& Cases() {
  static const std::vector<PageCase> cases = {
      {"ColourDocument", "colour", false, Expect::kStencil, 0.5},
      {"ColourDocumentAsJpeg", "colour", true, Expect::kStencil, 0.5},
      // Its heading and stamp are about as dark as its text: one grey for all of them.
      {"GreyDocument", "grey", false, Expect::kOneColour, 1.0},
      {"BlackTextOnColourScan", "black", false, Expect::kOneColour, 0.5},
      {"Photograph", "photo", false, Expect::kPlain, 1.05},
  };
  return cases;
}

class LayeredPagesTest : public ::testing::TestWithParam<PageCase> {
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

  std::int64_t Convert(const std::string& source, const std::string& pdf, bool layered) {
    ConversionOptions options;
    options.Mrc = layered;
    options.ColourAsJpeg2000 = !GetParam().jpeg;
    FileLog log;
    ConvertImageToPdf(tools_, encoder_, "", source, pdf, options, &log);
    const auto check = RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    return static_cast<std::int64_t>(std::filesystem::file_size(pdf));
  }

  // The page drawn by `renderer` at kRenderDpi, reduced to a quarter.
  std::vector<std::uint8_t> Render(const std::string& renderer, const std::string& pdf) {
    const std::string out = dir_.File(renderer + ".png");
    std::vector<std::string> argv;
    if (renderer == "pdftoppm") {
      argv = {"pdftoppm", "-r", kRenderDpi, "-png", "-singlefile", pdf, dir_.File("pdftoppm")};
    } else if (renderer == "mutool") {
      argv = {"mutool", "draw", "-q", "-r", kRenderDpi, "-o", out, pdf, "1"};
    } else {
      argv = {"gs",
              "-q",
              "-dNOPAUSE",
              "-dBATCH",
              "-sDEVICE=png16m",
              std::string("-r") + kRenderDpi,
              "-sOutputFile=" + out,
              pdf};
    }
    const auto result = RunCommand(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return MagickSamples(out, "rgb", {"-scale", "25%"});
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  std::string encoder_;
};

TEST_P(LayeredPagesTest, LayersAreSmallAndDrawTheSamePage) {
  const PageCase& c = GetParam();
  const std::string source = dir_.File(std::string(c.kind) + ".tif");
  const auto drawn = RunCommand({PAGEFOLD_DOCUMENT_PAGE, c.kind, source});
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  const std::int64_t plain = Convert(source, dir_.File("plain.pdf"), false);
  const std::string pdf = dir_.File("layered.pdf");
  const std::int64_t layered = Convert(source, pdf, true);
  EXPECT_LE(layered, c.largestShareOfPlain * plain) << "plain " << plain;

  // pdfimages: num type width height color comp bpc enc ...
  const auto rows = PdfImageRows(pdf);
  const std::string background = c.jpeg ? "jpeg" : "jpx";
  const std::string space = std::string(c.kind) == "grey" ? "gray" : "rgb";
  switch (c.expect) {
    case Expect::kPlain:
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0][2], "image");
      break;
    case Expect::kOneColour:
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[0][5], space);
      EXPECT_EQ(rows[0][8], background);
      EXPECT_EQ(rows[1][2], "stencil");
      EXPECT_EQ(rows[1][8], "jbig2");
      break;
    case Expect::kStencil:
      ASSERT_EQ(rows.size(), 3u);
      EXPECT_EQ(rows[0][5], space);
      EXPECT_EQ(rows[0][8], background);
      EXPECT_EQ(rows[1][2], "image");
      EXPECT_EQ(rows[1][5], space);
      EXPECT_EQ(rows[2][2], "mask");
      EXPECT_EQ(rows[2][8], "jbig2");
      break;
  }
  for (const auto& row : rows) {
    EXPECT_EQ(row[0], "1");
  }

  const std::vector<std::uint8_t> poppler = Render("pdftoppm", pdf);
  const std::vector<std::uint8_t> original =
      MagickSamples(source, "rgb", {"-resize", "583x827!", "-scale", "25%"});
  EXPECT_GE(Psnr(poppler, original), kPageRecomposed);
  EXPECT_GE(Psnr(poppler, Render("mutool", pdf)), kRenderersAgree);
  if (testing::HaveProgram("gs")) {
    EXPECT_GE(Psnr(poppler, Render("gs", pdf)), kRenderersAgree);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, LayeredPagesTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold
