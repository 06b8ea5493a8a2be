/*
 * Tests how placing an image sets its size and the page's size. PlaceImage is called directly to
 * turn pixel counts and fit options into a placement in page units. The other tests write real
 * documents through the library from a G4 TIFF fixture and read MediaBox and image resolution back
 * through pdfinfo, mutool and pdfimages. Page sizes are checked against the range of 3 to 14400
 * units per side, both when a page is begun and when adjustpage resizes it, and with UserUnit
 * changing the size of the unit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
  // Skips words up to the "MediaBox:" label; if the label never appears, the result is empty.
  while (info >> word && word != "MediaBox:") {
  }
  std::string box;
  // Takes at most four words, such as "0.00 0.00 595.00 842.00".
  for (int i = 0; i < 4 && info >> word; ++i) {
    box += (i == 0 ? "" : " ") + word;
  }
  return box;
}

// Writes a one-page PDF of a white G4 image of the given size, placed with the options on a
// page begun at 595 x 842 points, and returns its MediaBox.
std::string MediaBoxAfterFit(std::uint32_t width, std::uint32_t height, const char* options,
                             const ScopedTempDir& dir) {
  // All samples are 0, the value these tests treat as white, so only the image's size matters.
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
  // With no options the page keeps the size it was begun with, and the image is drawn at one point
  // per pixel.
  EXPECT_EQ(MediaBoxAfterFit(288, 216, "", dir), "0.00 0.00 595.00 842.00");
  const auto images = testing::ListImages(dir.File("fit.pdf"));
  ASSERT_EQ(images.size(), 1u);
  const std::string list = RunReader({"pdfimages", "-list", dir.File("fit.pdf")});
  // x-ppi and y-ppi columns: 72 pixels per inch.
  EXPECT_THAT(list, HasSubstr("    72    72 "));
}

// Expected placement of a 600 x 300 pixel image at (10, 20). Width and height are in page units,
// which are points only when userUnit is 1.
struct FitCase {
  const char* options;
  double width;  // expected size in units of a 600 x 300 pixel image
  double height;
  bool adjustPage;      // expected adjustpage flag
  double userUnit = 1;  // of the page, in points
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << '"' << c.options << '"';
}

class FitOptions : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitOptions, GiveTheImageItsSizeInPoints) {
  const FitCase& c = GetParam();
  // The position of 10 and 20 must pass through unchanged, whatever the options.
  const auto placement = PlaceImage(600, 300, 10, 20, OptionList(c.options), c.userUnit);
  EXPECT_DOUBLE_EQ(placement.x, 10);
  EXPECT_DOUBLE_EQ(placement.y, 20);
  EXPECT_DOUBLE_EQ(placement.width, c.width);
  EXPECT_DOUBLE_EQ(placement.height, c.height);
  EXPECT_EQ(placement.adjustPage, c.adjustPage);
}

// Worked values: dpi={150 300} gives 600/150*72 = 288 by 300/300*72 = 72. boxsize {100 100} with
// meet scales by the smaller ratio, 1/6, to 100 x 50; entire stretches the image to the box; a box
// without fitmethod leaves the natural 600 x 300. Upper-case keys and a double space parse as
// usual. userunit 2 halves dpi=300's 144 x 72 to 72 x 36, and 0.1 makes it 1440 x 720, while a box
// stays 100 x 50 because it is already given in units.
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
                      FitCase{"boxsize={100 100}", 600, 300, false},
                      FitCase{"dpi=300", 72, 36, false, 2},
                      FitCase{"dpi=300", 1440, 720, false, 0.1},
                      FitCase{"boxsize={100 100} fitmethod=meet", 100, 50, false, 2}));

class BadFitOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(BadFitOptions, AreRefused) {
  // Each entry must make PlaceImage throw PdfError. They are a zero or non-numeric dpi, a dpi list
  // of the wrong length, the fitmethod and position values given, a box list of the wrong length
  // or left unclosed, a non-boolean adjustpage, and an entry with no key.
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
  // dpi=0 fails inside the fit, after the image was loaded; the page must keep its begun size of
  // 200 x 100.
  EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=0"), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("dpi"));
  EXPECT_EQ(Pdf().CloseImage(p.get(), image), 1);
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(MediaBox(path), "0.00 0.00 200.00 100.00");
  // The loaded image was closed without being placed, and must not be written.
  EXPECT_TRUE(testing::ListImages(path).empty());
}

// The physical MediaBox of the first page as MuPDF reads it, UserUnit applied: "[ 0 0 w h ]".
std::string PhysicalMediaBox(const std::string& path) {
  const std::string info = RunReader({"mutool", "info", path});
  // Finds the first '[' after the "Mediaboxes" label and returns everything up to its ']',
  // brackets included.
  const auto start = info.find('[', info.find("Mediaboxes"));
  return info.substr(start, info.find(']', start) + 1 - start);
}

TEST(PageSize, UserUnitTwoDoublesThePhysicalSize) {
  const ScopedTempDir dir;
  const std::string path = dir.File("large.pdf");
  auto p = testing::BeginDocument(path);
  // 10000 x 14400 units fit the 14400-unit limit, although the physical size, 20000 x 28800
  // points, does not.
  ASSERT_EQ(Pdf().BeginPage(p.get(), 10000, 14400, "userunit=2"), 1) << Pdf().ErrorMessage(p.get());
  ASSERT_EQ(Pdf().EndPage(p.get(), ""), 1);
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1) << Pdf().ErrorMessage(p.get());
  const auto check = testing::RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // pdfinfo gives the size in units; the unit is 2/72 inch, so the page is 20000 x 28800 points.
  EXPECT_THAT(RunReader({"pdfinfo", path}), HasSubstr("Page size:       10000 x 14400 pts"));
  const std::string objects = RunReader({"qpdf", "--json=2", "--json-key=qpdf", path});
  EXPECT_THAT(objects, HasSubstr("\"/UserUnit\": 2"));
  // UserUnit is a PDF 1.6 entry, so the document's version must be raised to 1.6.
  EXPECT_THAT(objects, HasSubstr("\"/Version\": \"/1.6\""));
  // mutool applies the unit: 10000 x 2 and 14400 x 2.
  EXPECT_EQ(PhysicalMediaBox(path), "[ 0 0 20000 28800 ]");
}

// One BeginPage call: a size in units, page options, and the expected refusal.
struct PageSizeCase {
  const char* name;
  double width;
  double height;
  const char* options;
  const char* refusal;  // part of the message, or nullptr when the page is accepted
};

void PrintTo(const PageSizeCase& c, std::ostream* os) {
  *os << c.name;
}

class PageSizes : public ::testing::TestWithParam<PageSizeCase> {};

TEST_P(PageSizes, AreAcceptedWithinTheLimitsOfPdf) {
  const PageSizeCase& c = GetParam();
  const ScopedTempDir dir;
  const std::string path = dir.File("size.pdf");
  auto p = testing::BeginDocument(path);
  const int result = Pdf().BeginPage(p.get(), c.width, c.height, c.options);
  if (c.refusal == nullptr) {
    ASSERT_EQ(result, 1) << Pdf().ErrorMessage(p.get());
    ASSERT_EQ(Pdf().EndPage(p.get(), ""), 1);
    ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
    const auto check = testing::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  } else {
    EXPECT_EQ(result, -1);
    EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(c.refusal));
    // After a refusal no page is open, so EndPage must fail as well.
    EXPECT_EQ(Pdf().EndPage(p.get(), ""), -1) << "a refused page must not be open";
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The substring shared by all range messages; the Zero case spells out the whole message once.
constexpr const char* kOutside = "is outside 3 to 14400 units per side";

// 2.9999996 and 14400.0000004 round at six decimals to 3 and 14400 and pass, while 2.999999 and
// 14400.000001 are already outside at six decimals. 28800 with userunit=2 is refused because the
// limit applies to units, not to the 57600 points. userunit values of 0.08 and 75000 are accepted,
// while 0, -2, 75001, a list and text are refused.
INSTANTIATE_TEST_SUITE_P(
    Pdflib, PageSizes,
    ::testing::Values(PageSizeCase{"A4", 595, 842, "", nullptr},
                      PageSizeCase{"Smallest", 3, 3, "", nullptr},
                      PageSizeCase{"Largest", 14400, 14400, "", nullptr},
                      // Written with six decimals these are exactly the limits.
                      PageSizeCase{"RoundedToTheLimits", 2.9999996, 14400.0000004, "", nullptr},
                      PageSizeCase{"LargestUserUnit", 595, 842, "userunit=75000", nullptr},
                      PageSizeCase{"SmallUserUnit", 595, 842, "userunit=0.08", nullptr},
                      PageSizeCase{"Zero", 0, 842, "",
                                   "PDF_begin_page_ext: the page size 0 x 842 is outside 3 to "
                                   "14400 units per side"},
                      PageSizeCase{"Negative", -595, 842, "", kOutside},
                      PageSizeCase{"JustBelowThree", 595, 2.999999, "", kOutside},
                      PageSizeCase{"JustAbove14400", 14400.000001, 842, "", kOutside},
                      PageSizeCase{"Huge", 1e9, 842, "", kOutside},
                      PageSizeCase{"PointsOfALargeUserUnitPage", 28800, 842, "userunit=2",
                                   kOutside},
                      PageSizeCase{"NaN", kNaN, 842, "",
                                   "PDF_begin_page_ext: the page size nan x 842 is not finite"},
                      PageSizeCase{"Infinite", 595, kInfinity, "", "is not finite"},
                      PageSizeCase{"UserUnitZero", 595, 842, "userunit=0", "userunit"},
                      PageSizeCase{"UserUnitNegative", 595, 842, "userunit=-2", "userunit"},
                      PageSizeCase{"UserUnitTooLarge", 595, 842, "userunit=75001", "userunit"},
                      PageSizeCase{"UserUnitTwoValues", 595, 842, "userunit={1 2}", "userunit"},
                      PageSizeCase{"UserUnitText", 595, 842, "userunit=big", "userunit"},
                      PageSizeCase{"UnknownOption", 595, 842, "mediabox=a4", "mediabox"}),
    [](const auto& info) { return std::string(info.param.name); });

// One fit with adjustpage: the image's pixel size, options for the page and for the fit, and the
// MediaBox expected afterwards.
struct AdjustCase {
  const char* name;
  std::uint32_t width;  // pixels of the image
  std::uint32_t height;
  const char* pageOptions;
  const char* fitOptions;
  const char* mediaBox;  // as pdfinfo prints it, or nullptr when the fit is refused
};

void PrintTo(const AdjustCase& c, std::ostream* os) {
  *os << c.name;
}

class AdjustPage : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustPage, KeepsThePageWithinTheLimitsOfPdf) {
  const AdjustCase& c = GetParam();
  const ScopedTempDir dir;
  testing::Bilevel white{c.width, c.height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height)};
  const std::string tiff = dir.File("page.tif");
  testing::WriteG4Tiff(tiff, white, {});
  const std::string path = dir.File("adjust.pdf");
  auto p = testing::BeginDocument(path);
  // The page options set the unit before the fit, so adjustpage measures the new page size in
  // those units.
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, c.pageOptions), 1);
  const int image = Pdf().LoadImage(p.get(), "TIFF", tiff.c_str(), 0, "");
  ASSERT_GE(image, 0) << Pdf().ErrorMessage(p.get());
  const int result = Pdf().FitImage(p.get(), image, 0, 0, c.fitOptions);
  if (c.mediaBox == nullptr) {
    EXPECT_EQ(result, -1);
    EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("PDF_fit_image: adjustpage: the page size"));
    EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(kOutside));
  } else {
    EXPECT_EQ(result, 1) << Pdf().ErrorMessage(p.get());
  }
  // The page is still open and ends normally, whether or not the fit was refused.
  ASSERT_EQ(Pdf().EndPage(p.get(), ""), 1);
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  const auto check = testing::RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // A refused fit leaves the page as it was begun and writes no image.
  EXPECT_EQ(MediaBox(path), c.mediaBox == nullptr ? "0.00 0.00 595.00 842.00" : c.mediaBox);
  const bool imageWritten =
      testing::ReadFileBytes(path).find("/Subtype/Image") != std::string::npos;
  EXPECT_EQ(imageWritten, c.mediaBox != nullptr);
}

// One pixel at 300 dpi is 0.24 points, below 3 units, but on 0.08-point units it is exactly 3.
// 2000 pixels at 1 dpi are 144000 points, refused; on userunit 10 that is 14400 units, and 10
// inches give 72. 600 pixels with no dpi are 600 units, and scale 30 makes 18000, past 14400.
INSTANTIATE_TEST_SUITE_P(
    Pdflib, AdjustPage,
    ::testing::Values(
        AdjustCase{"OnePixelAt300Dpi", 1, 1, "", "adjustpage dpi=300", nullptr},
        // 0.24 points are 3 units of 0.08 points.
        AdjustCase{"OnePixelOnSmallUnits", 1, 1, "userunit=0.08", "adjustpage dpi=300",
                   "0.00 0.00 3.00 3.00"},
        AdjustCase{"TwoThousandInchesWide", 2000, 10, "", "adjustpage dpi=1", nullptr},
        AdjustCase{"TwoThousandInchesOnLargeUnits", 2000, 10, "userunit=10", "adjustpage dpi=1",
                   "0.00 0.00 14400.00 72.00"},
        AdjustCase{"ScaledBeyondTheLimit", 600, 300, "", "adjustpage scale=30", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold
