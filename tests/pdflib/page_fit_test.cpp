#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "image_fit.h"
#include "option_list.h"
#include "pdf_error.h"
#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using pdflib::OptionList;
using pdflib::PdfError;
using pdflib::PlaceImage;
using ::testing::HasSubstr;
using testing::Pdf;
using testing::RunReader;
using testing::ScopedTempDir;

// pdfinfo's MediaBox of the first page as "x0 y0 x1 y1".
std::string MediaBox(const std::string& path) {
  std::istringstream info(RunReader({"pdfinfo", "-box", path}));
  std::string word;
  while (info >> word && word != "MediaBox:") {
  }
  std::string box;
  for (int i = 0; i < 4 && info >> word; ++i) {
    box += (i == 0 ? "" : " ") + word;
  }
  return box;
}

// Writes a one-page PDF of a white G4 image of the given size, placed with the options on a
// page begun at 595 x 842 points, and returns its MediaBox.
std::string MediaBoxAfterFit(std::uint32_t width, std::uint32_t height, const char* options,
                             const ScopedTempDir& dir) {
  testing::Bilevel white{width, height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  const std::string tiff = dir.File("page.tif");
  testing::WriteG4Tiff(tiff, white, {});
  const std::string path = dir.File("fit.pdf");
  auto p = testing::BeginDocument(path);
  EXPECT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  const int image = Pdf().LoadImage(p.get(), "TIFF", tiff.c_str(), 0, "");
  EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, options), 1) << Pdf().ErrorMessage(p.get());
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  return MediaBox(path);
}

TEST(PageFit, A4At300DpiMakesTheExactA4Page) {
  const ScopedTempDir dir;
  // 2480 / 300 * 72 = 595.2 and 3508 / 300 * 72 = 841.92, whatever size the page was begun with.
  EXPECT_EQ(MediaBoxAfterFit(2480, 3508, "adjustpage dpi=300 fitmethod=meet", dir),
            "0.00 0.00 595.20 841.92");
}

TEST(PageFit, PlainPlacementKeepsThePageAndDrawsAPixelPerPoint) {
  const ScopedTempDir dir;
  EXPECT_EQ(MediaBoxAfterFit(288, 216, "", dir), "0.00 0.00 595.00 842.00");
  const auto images = testing::ListImages(dir.File("fit.pdf"));
  ASSERT_EQ(images.size(), 1u);
  const std::string list = RunReader({"pdfimages", "-list", dir.File("fit.pdf")});
  // x-ppi and y-ppi columns: 72 pixels per inch.
  EXPECT_THAT(list, HasSubstr("    72    72 "));
}

struct FitCase {
  const char* options;
  double width;  // expected size in points of a 600 x 300 pixel image
  double height;
  bool adjustPage;  // expected adjustpage flag
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << '"' << c.options << '"';
}

class FitOptions : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitOptions, GiveTheImageItsSizeInPoints) {
  const FitCase& c = GetParam();
  const auto placement = PlaceImage(600, 300, 10, 20, OptionList(c.options));
  EXPECT_DOUBLE_EQ(placement.x, 10);
  EXPECT_DOUBLE_EQ(placement.y, 20);
  EXPECT_DOUBLE_EQ(placement.width, c.width);
  EXPECT_DOUBLE_EQ(placement.height, c.height);
  EXPECT_EQ(placement.adjustPage, c.adjustPage);
}

INSTANTIATE_TEST_SUITE_P(
    Pdflib, FitOptions,
    ::testing::Values(FitCase{"", 600, 300, false}, FitCase{"dpi=300", 144, 72, false},
                      FitCase{"dpi={150 300}", 288, 72, false},
                      FitCase{"adjustpage dpi=300 fitmethod=meet", 144, 72, true},
                      FitCase{"ADJUSTPAGE=true  DPI=72", 600, 300, true},
                      FitCase{"adjustpage=false", 600, 300, false},
                      FitCase{"scale=0.5", 300, 150, false},
                      FitCase{"boxsize={100 100} fitmethod=meet", 100, 50, false},
                      FitCase{"boxsize={100 100} fitmethod=entire", 100, 100, false},
                      FitCase{"boxsize={100 100}", 600, 300, false}));

class BadFitOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(BadFitOptions, AreRefused) {
  EXPECT_THROW(PlaceImage(600, 300, 0, 0, OptionList(GetParam())), PdfError);
}

INSTANTIATE_TEST_SUITE_P(Pdflib, BadFitOptions,
                         ::testing::Values("dpi=0", "dpi=abc", "dpi={1 2 3}", "fitmethod=slice",
                                           "position=center", "boxsize={1} fitmethod=meet",
                                           "boxsize={1 2", "adjustpage=maybe", "=5"));

TEST(PageFit, FitFailureThroughTheLibraryLeavesThePageAsItWas) {
  const ScopedTempDir dir;
  const std::string tiff = dir.File("page.tif");
  testing::WriteG4Tiff(tiff, testing::PatternBitmap(64, 48), {});
  const std::string path = dir.File("fit.pdf");
  auto p = testing::BeginDocument(path);
  ASSERT_EQ(Pdf().BeginPage(p.get(), 200, 100, ""), 1);
  const int image = Pdf().LoadImage(p.get(), "TIFF", tiff.c_str(), 0, "");
  EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=0"), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("dpi"));
  EXPECT_EQ(Pdf().CloseImage(p.get(), image), 1);
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(MediaBox(path), "0.00 0.00 200.00 100.00");
  EXPECT_TRUE(testing::ListImages(path).empty());
}

}  // namespace
}  // namespace pagefold
