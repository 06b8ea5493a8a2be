// Stencil masks: a bilevel image painted in the fill colour, and one that limits where another
// image paints. Renders by poppler and MuPDF must show the colour exactly where the mask is black.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::Bilevel;
using testing::Pdf;
using testing::Raster;
using testing::RunReader;
using testing::ScopedTempDir;

// At 144 dpi the 288 x 216 image is 2 x 1.5 inches, and rendering that page at the same 144 dpi
// gives back 288 x 216 pixels, so raster and mask share coordinates.
constexpr std::uint32_t kWidth = 288;
constexpr std::uint32_t kHeight = 216;
constexpr int kDpi = 144;  // one rendered pixel per image pixel
// adjustpage makes the page the image's size, so the render has no margin and pixel (x, y) of the
// page is pixel (x, y) of the mask.
constexpr const char* kFit = "adjustpage dpi=144";

// One way of writing the pattern as a file. name labels the test case and selects the special case
// in the masked-image test, type is the image type handed to LoadImage, and write stores the
// bitmap at the path.
struct MaskSource {
  const char* name;
  const char* type;
  std::function<void(const std::string&, const Bilevel&)> write;
};

const std::vector<MaskSource>& MaskSources() {
  // The JBIG2 entry passes true, the flag the JBIG2 embedding tests pair with a globals stream;
  // the two TIFF entries differ only in layout and in how black is stored.
  static const std::vector<MaskSource> sources = {
      {"Jbig2", "JBIG2",
       [](const std::string& path, const Bilevel& b) { testing::WriteJbig2File(path, b, true); }},
      {"G4", "TIFF",
       [](const std::string& path, const Bilevel& b) { testing::WriteG4Tiff(path, b, {}); }},
      {"G4MinIsBlackInStrips", "TIFF",
       [](const std::string& path, const Bilevel& b) {
         // 216 rows in strips of at most 50 make five strips (4 x 50 + 16), and black is stored as
         // zero.
         testing::WriteG4Tiff(path, b, {.rowsPerStrip = 50, .minIsBlack = true});
       }},
  };
  return sources;
}

// Lets gtest print a parameter by its name in failure messages instead of as raw bytes.
void PrintTo(const MaskSource& source, std::ostream* os) {
  *os << source.name;
}

// Returns false as soon as one of the four programs is missing, so the tests skip.
bool HaveReaders() {
  for (const char* tool : {"qpdf", "pdftoppm", "mutool", "pdfimages"}) {
    if (!testing::HaveProgram(tool)) {
      return false;
    }
  }
  return true;
}

// Where the mask is black, away from its edges, the page must be `ink`; elsewhere white.
// Returns the number of pixels that are not.
std::size_t WrongPixels(const Raster& raster, const Bilevel& mask, const std::vector<int>& ink) {
  // Each wrong channel counts once, so a single bad pixel adds up to 3.
  std::size_t wrong = 0;
  // Both loops start at 1 and stop one short of the far edge, so the 3x3 window below never leaves
  // the mask.
  for (std::uint32_t y = 1; y + 1 < mask.height; ++y) {
    for (std::uint32_t x = 1; x + 1 < mask.width; ++x) {
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          uniform = uniform && mask.At(x + dx, y + dy) == mask.At(x, y);
        }
      }
      // Pixels with a differing neighbour lie on an edge of the mask, where renderers smooth or
      // round differently. Only interiors must match.
      if (!uniform) {
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        const int expected = mask.At(x, y) ? ink[c] : 255;
        // Reads RGB samples, three bytes per pixel, row-major with the raster's own width as
        // stride. The raster must be at least as large as the mask.
        const int got = raster.samples[(static_cast<std::size_t>(y) * raster.width + x) * 3 + c];
        // A tolerance of 40 per channel absorbs colour conversion and JPEG error. For example, 230
        // against an expected 255 passes, while 210 fails.
        wrong += std::abs(got - expected) > 40 ? 1 : 0;
      }
    }
  }
  return wrong;
}

// Renders page 1 with poppler and MuPDF at the same dpi and returns the two rasters in that order;
// both are written as RGB PPM.
std::vector<Raster> Renders(const std::string& pdfPath, const ScopedTempDir& dir) {
  const std::string dpi = std::to_string(kDpi);
  // pdftoppm -singlefile appends .ppm to the root it is given, so "pop" becomes the pop.ppm read
  // below.
  RunReader({"pdftoppm", "-r", dpi, "-singlefile", pdfPath, dir.File("pop")});
  RunReader(
      {"mutool", "draw", "-q", "-r", dpi, "-c", "rgb", "-o", dir.File("mu.ppm"), pdfPath, "1"});
  return {testing::ReadPnm(dir.File("pop.ppm")), testing::ReadPnm(dir.File("mu.ppm"))};
}

class ImageMaskTest : public ::testing::TestWithParam<MaskSource> {
 protected:
  void SetUp() override {
    if (!HaveReaders()) {
      GTEST_SKIP() << "qpdf, pdftoppm, mutool or pdfimages is not installed";
    }
  }
  // gtest builds a new fixture for each test, so each case gets its own empty directory.
  ScopedTempDir dir_;
};

TEST_P(ImageMaskTest, MaskPaintsTheFillColourWhereBlack) {
  const Bilevel pattern = testing::PatternBitmap(kWidth, kHeight);
  GetParam().write(dir_.File("mask"), pattern);
  const std::string pdfPath = dir_.File("mask.pdf");
  {
    const auto& pdf = Pdf();
    const testing::UniquePdf p = testing::BeginDocument(pdfPath);
    // The size the page is begun with does not matter: adjustpage in the fit replaces it.
    ASSERT_EQ(pdf.BeginPage(p.get(), 100, 100, ""), 1);
    const int mask = pdf.LoadImage(p.get(), GetParam().type, dir_.File("mask").c_str(), 0, "mask");
    ASSERT_GE(mask, 0) << pdf.ErrorMessage(p.get());
    // 0.8 and 0.1 of 255 are 204 and 25.5, which rounds to the 26 checked below; the mask paints
    // in this fill colour.
    ASSERT_EQ(pdf.SetColor(p.get(), "fill", "rgb", 0.8, 0.1, 0.1, 0), 1);
    ASSERT_EQ(pdf.FitImage(p.get(), mask, 0, 0, kFit), 1) << pdf.ErrorMessage(p.get());
    ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
    ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1) << pdf.ErrorMessage(p.get());
  }
  EXPECT_EQ(testing::RunCommand({"qpdf", "--check", pdfPath}).exitCode, 0);
  // A stencil has no colour space of its own, so every listed image must show none and one bit per
  // component.
  for (const testing::ListedImage& image : testing::ListImages(pdfPath)) {
    EXPECT_EQ(image.colour, "-");
    EXPECT_EQ(image.bitsPerComponent, 1);
  }
  for (const Raster& raster : Renders(pdfPath, dir_)) {
    EXPECT_EQ(WrongPixels(raster, pattern, {204, 26, 26}), 0u);
  }
}

TEST_P(ImageMaskTest, MaskedImagePaintsOnlyWhereItsStencilIsBlack) {
  const Bilevel pattern = testing::PatternBitmap(kWidth, kHeight);
  GetParam().write(dir_.File("mask"), pattern);
  // Half the stencil's resolution: the two cover the same area whatever their pixel sizes.
  RunReader(
      {"convert", "-size", "144x108", "xc:#20a040", "-quality", "95", dir_.File("green.jpg")});
  const std::string pdfPath = dir_.File("masked.pdf");
  {
    const auto& pdf = Pdf();
    const testing::UniquePdf p = testing::BeginDocument(pdfPath);
    ASSERT_EQ(pdf.BeginPage(p.get(), 100, 100, ""), 1);
    const int mask = pdf.LoadImage(p.get(), GetParam().type, dir_.File("mask").c_str(), 0, "mask");
    ASSERT_GE(mask, 0) << pdf.ErrorMessage(p.get());
    // The option names the stencil by the handle LoadImage returned; for example, handle 0 gives
    // "masked=0".
    const std::string masked = "masked=" + std::to_string(mask);
    const int image =
        pdf.LoadImage(p.get(), "JPEG", dir_.File("green.jpg").c_str(), 0, masked.c_str());
    // The strip-based TIFF loads as a plain mask in the first test but cannot serve as another
    // image's stencil. The test ends once the refusal and its message are checked.
    if (std::string(GetParam().name) == "G4MinIsBlackInStrips") {
      // A stencil must be one stream.
      EXPECT_EQ(image, -1);
      EXPECT_NE(std::string(pdf.ErrorMessage(p.get())).find("single stream"), std::string::npos);
      return;
    }
    ASSERT_GE(image, 0) << pdf.ErrorMessage(p.get());
    // The stencil went to the file with the image; its handle is no longer needed.
    ASSERT_EQ(pdf.CloseImage(p.get(), mask), 1);
    // At 72 dpi the 144 x 108 JPEG is 144 x 108 points, the same 2 x 1.5 inches as the 288-pixel
    // stencil at 144 dpi. A 144-dpi render therefore gives 288 pixels again.
    ASSERT_EQ(pdf.FitImage(p.get(), image, 0, 0, "adjustpage dpi=72"), 1)
        << pdf.ErrorMessage(p.get());
    ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
    ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1) << pdf.ErrorMessage(p.get());
  }
  EXPECT_EQ(testing::RunCommand({"qpdf", "--check", pdfPath}).exitCode, 0);
  for (const Raster& raster : Renders(pdfPath, dir_)) {
    // The raster must be exactly as wide as the mask, because WrongPixels indexes it by mask
    // coordinates.
    ASSERT_EQ(raster.width, kWidth);
    // 0x20, 0xa0 and 0x40 of the JPEG's colour are 32, 160 and 64; quality 95 keeps JPEG error
    // within the tolerance.
    EXPECT_EQ(WrongPixels(raster, pattern, {32, 160, 64}), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ImageMaskTest, ::testing::ValuesIn(MaskSources()),
                         [](const auto& info) { return std::string(info.param.name); });

// One refusal. bilevelAsMask says whether the bilevel image is loaded with "mask" first, and
// message is a substring the error must contain.
struct Refusal {
  const char* name;
  const char* options;  // for the JPEG image; "M" stands for the handle of the bilevel image
  bool bilevelAsMask;
  const char* message;
};

TEST(ImageMaskRefusals, BadMaskOptionsFailAndLeaveTheDocumentUsable) {
  if (!HaveReaders()) {
    GTEST_SKIP() << "qpdf, pdftoppm, mutool or pdfimages is not installed";
  }
  const std::vector<Refusal> refusals = {
      {"colour image as mask", "mask", true, "needs a bilevel image"},
      {"stencil not loaded as mask", "masked=M", false, "was not loaded with the option mask"},
      {"no such handle", "masked=7", true, "is not a valid image handle"},
      {"two handles", "masked={M M}", true, "takes one image handle"},
      {"unknown option", "stencil=M", true, "stencil"},
  };
  ScopedTempDir dir;
  testing::WriteJbig2File(dir.File("mask.jb2"), testing::PatternBitmap(kWidth, kHeight), false);
  RunReader({"convert", "-size", "144x108", "xc:#20a040", dir.File("green.jpg")});
  const std::string pdfPath = dir.File("refused.pdf");
  const auto& pdf = Pdf();
  const testing::UniquePdf p = testing::BeginDocument(pdfPath);
  ASSERT_EQ(pdf.BeginPage(p.get(), 100, 100, ""), 1);
  // All cases run on one document with one open page, each loading and closing its own bilevel
  // image, so a refused load must leave nothing that blocks the next.
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const int mask = pdf.LoadImage(p.get(), "JBIG2", dir.File("mask.jb2").c_str(), 0,
                                   refusal.bilevelAsMask ? "mask" : "");
    ASSERT_GE(mask, 0);
    std::string options = refusal.options;
    // Replaces every M; for example, with handle 3, "masked={M M}" becomes "masked={3 3}".
    for (std::size_t at; (at = options.find('M')) != std::string::npos;) {
      options.replace(at, 1, std::to_string(mask));
    }
    EXPECT_EQ(pdf.LoadImage(p.get(), "JPEG", dir.File("green.jpg").c_str(), 0, options.c_str()),
              -1);
    EXPECT_NE(std::string(pdf.ErrorMessage(p.get())).find(refusal.message), std::string::npos)
        << pdf.ErrorMessage(p.get());
    ASSERT_EQ(pdf.CloseImage(p.get(), mask), 1);
  }
  // After five refusals a plain JPEG must still load, fit and end the document, and the file must
  // pass qpdf's check.
  const int image = pdf.LoadImage(p.get(), "JPEG", dir.File("green.jpg").c_str(), 0, "");
  ASSERT_GE(image, 0);
  ASSERT_EQ(pdf.FitImage(p.get(), image, 0, 0, "adjustpage"), 1);
  ASSERT_EQ(pdf.EndPage(p.get(), ""), 1);
  ASSERT_EQ(pdf.EndDocument(p.get(), ""), 1);
  EXPECT_EQ(testing::RunCommand({"qpdf", "--check", pdfPath}).exitCode, 0);
}

}  // namespace
}  // namespace pagefold
