/*
 * Runs one parameterised test per image case. The case's make callback writes a fixture image,
 * sometimes through an external encoder. WritePdfOfOneImage embeds it on a single page through the
 * library. The test then checks the file with qpdf and compares each image's pdfimages listing
 * with the case's expectations. Finally it runs the case's checks in order: byte equality of the
 * extracted stream, exact or edge-tolerant bilevel renderings, or an average colour difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::Bilevel;
using testing::ListImages;
using testing::Pdf;
using testing::Raster;
using testing::ReadFileBytes;
using testing::RunReader;
using testing::ScopedTempDir;

// At kDpi the image covers 144 by 108 points.
constexpr std::uint32_t kWidth = 288;
constexpr std::uint32_t kHeight = 216;
// 144 dpi keeps every size an exact number of points: 288 pixels are 144 points.
constexpr int kDpi = 144;

// Each case lists the checks it needs, and the test runs them in that order.
enum class Check {
  kSameBytes,      // the stream extracted by pdfimages -all equals the input file
  kBilevelPixels,  // renders back to PatternBitmap
  kColourPixels,   // renders close to ColourPattern (lossy codecs)
};

// make receives the target path and the temporary directory, so it can leave intermediate files,
// such as a PNM, beside the fixture.
struct ImageCase {
  const char* name;
  const char* type;      // image type handed to PDF_load_image
  const char* fileName;  // fixture file
  std::function<void(const std::string&, const ScopedTempDir&)> make;
  const char* encoding;    // pdfimages -list "enc" of every image on the page
  const char* colour;      // pdfimages -list "color"
  int components;          // pdfimages -list "comp"
  int bitsPerComponent;    // pdfimages -list "bpc"
  std::size_t imageCount;  // image XObjects on the page
  std::vector<Check> checks;
};

// The 3-channel pattern is also the reference for kColourPixels, so the renderings are compared
// with exactly these samples.
void MakeColourPnm(const ScopedTempDir& dir) {
  testing::WritePnm(dir.File("colour.ppm"), kWidth, kHeight, 3,
                    testing::ColourPattern(kWidth, kHeight));
}

// Keeps the first byte of every 3-byte pixel, so grey holds one sample per pixel: 288 × 216 =
// 62208 samples.
void MakeGreyPnm(const ScopedTempDir& dir) {
  const std::vector<std::uint8_t> colour = testing::ColourPattern(kWidth, kHeight);
  std::vector<std::uint8_t> grey;
  for (std::size_t i = 0; i < colour.size(); i += 3) {
    grey.push_back(colour[i]);
  }
  testing::WritePnm(dir.File("grey.pgm"), kWidth, kHeight, 1, grey);
}

// Quality is fixed, so the kColourPixels tolerance below is set for this setting.
void Cjpeg(const std::string& input, const std::string& output) {
  RunReader({"cjpeg", "-quality", "95", "-outfile", output, input});
}

// Built once on first use and kept for the whole program, so the references handed to the test
// parameters stay valid.
const std::vector<ImageCase>& Cases() {
  static const std::vector<ImageCase> cases = {
      {"JpegRgb",
       "JPEG",
       "rgb.jpg",
       [](const std::string& path, const ScopedTempDir& dir) {
         MakeColourPnm(dir);
         Cjpeg(dir.File("colour.ppm"), path);
       },
       "jpeg",
       "rgb",
       3,
       8,
       1,
       {Check::kSameBytes, Check::kColourPixels}},
      {"JpegGrey",
       "JPEG",
       "grey.jpg",
       [](const std::string& path, const ScopedTempDir& dir) {
         MakeGreyPnm(dir);
         Cjpeg(dir.File("grey.pgm"), path);
       },
       "jpeg",
       "gray",
       1,
       8,
       1,
       {Check::kSameBytes}},
      {"JpegCmykWithAdobeMarker",
       "JPEG",
       "cmyk.jpg",
       [](const std::string& path, const ScopedTempDir& dir) {
         MakeColourPnm(dir);
         RunReader(
             {"convert", dir.File("colour.ppm"), "-colorspace", "CMYK", "-quality", "95", path});
       },
       "jpeg",
       "cmyk",
       4,
       8,
       1,
       {Check::kSameBytes, Check::kColourPixels}},
      {"Jpeg2000",
       "JPEG2000",
       "colour.jp2",
       [](const std::string& path, const ScopedTempDir& dir) {
         MakeColourPnm(dir);
         // opj_compress's -r sets a compression ratio, so the JPEG 2000 fixture is lossy and is
         // checked only with the colour tolerance.
         RunReader({"opj_compress", "-i", dir.File("colour.ppm"), "-o", path, "-r", "10"});
       },
       "jpx",
       "rgb",
       3,
       8,
       1,
       {Check::kSameBytes, Check::kColourPixels}},
      {"TiffG4OneStrip",
       "TIFF",
       "one.tif",
       [](const std::string& path, const ScopedTempDir&) {
         testing::WriteG4Tiff(path, testing::PatternBitmap(kWidth, kHeight), {});
       },
       "ccitt",
       "gray",
       1,
       1,
       1,
       {Check::kBilevelPixels}},
      {"TiffG4MinIsBlackLsbFirst",
       "TIFF",
       "inverse.tif",
       [](const std::string& path, const ScopedTempDir&) {
         testing::WriteG4Tiff(path, testing::PatternBitmap(kWidth, kHeight),
                              {.minIsBlack = true, .lsbFirst = true});
       },
       "ccitt",
       "gray",
       1,
       1,
       1,
       {Check::kBilevelPixels}},
      // Strips are coded independently, so each becomes its own image (50 + 50 + 50 + 50 + 16).
      {"TiffG4FiveStrips",
       "TIFF",
       "strips.tif",
       [](const std::string& path, const ScopedTempDir&) {
         // With 216 rows, the last strip has 16, which is what the row sum in the test must add
         // back to kHeight.
         testing::WriteG4Tiff(path, testing::PatternBitmap(kWidth, kHeight), {.rowsPerStrip = 50});
       },
       "ccitt",
       "gray",
       1,
       1,
       5,
       {Check::kBilevelPixels}},
      {"TiffLzwDecodedToFlate",
       "TIFF",
       "lzw.tif",
       [](const std::string& path, const ScopedTempDir&) {
         testing::WriteLzwTiff(path, testing::PatternBitmap(kWidth, kHeight));
       },
       "image",
       "gray",
       1,
       1,
       1,
       {Check::kBilevelPixels}},
      {"Jbig2WithGlobals",
       "JBIG2",
       "page.jb2",
       [](const std::string& path, const ScopedTempDir&) {
         testing::WriteJbig2File(path, testing::PatternBitmap(kWidth, kHeight), true);
       },
       "jbig2",
       "gray",
       1,
       1,
       1,
       {Check::kBilevelPixels}},
  };
  return cases;
}

// Uses EXPECT rather than ASSERT so that a failing step is reported and the remaining calls still
// run. The output is always out.pdf, so each case needs its own directory.
std::string WritePdfOfOneImage(const ImageCase& c, const ScopedTempDir& dir) {
  const std::string imagePath = dir.File(c.fileName);
  c.make(imagePath, dir);
  const std::string pdfPath = dir.File("out.pdf");
  auto p = testing::BeginDocument(pdfPath);
  const auto& pdf = Pdf();
  EXPECT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), 1);
  const int image = pdf.LoadImage(p.get(), c.type, imagePath.c_str(), 0, "");
  EXPECT_GE(image, 0) << pdf.ErrorMessage(p.get());
  // Yields "adjustpage dpi=144 fitmethod=meet".
  const std::string fit = "adjustpage dpi=" + std::to_string(kDpi) + " fitmethod=meet";
  EXPECT_EQ(pdf.FitImage(p.get(), image, 0, 0, fit.c_str()), 1) << pdf.ErrorMessage(p.get());
  EXPECT_EQ(pdf.CloseImage(p.get(), image), 1);
  EXPECT_EQ(pdf.EndPage(p.get(), ""), 1);
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), 1) << pdf.ErrorMessage(p.get());
  return pdfPath;
}

// Renders the page at the image's own resolution, as grey (channels 1) or RGB.
Raster Render(const std::string& tool, const std::string& pdfPath, const ScopedTempDir& dir,
              int channels) {
  const std::string dpi = std::to_string(kDpi);
  if (tool == "mutool") {
    const std::string out = dir.File(channels == 1 ? "mu.pgm" : "mu.ppm");
    RunReader({"mutool", "draw", "-q", "-r", dpi, "-c", channels == 1 ? "gray" : "rgb", "-o", out,
               pdfPath, "1"});
    return testing::ReadPnm(out);
  }
  // In grey mode, -gray is passed twice; otherwise -r and the dpi are repeated. Either way the
  // argument list keeps the same shape. -singlefile writes pop.pgm or pop.ppm without a
  // page-number suffix.
  RunReader({"pdftoppm", "-r", dpi, channels == 1 ? "-gray" : "-r", channels == 1 ? "-gray" : dpi,
             "-singlefile", pdfPath, dir.File("pop")});
  return testing::ReadPnm(dir.File(channels == 1 ? "pop.pgm" : "pop.ppm"));
}

// Lets gtest print a case by its name instead of dumping the bytes of a struct that holds a
// std::function.
void PrintTo(const ImageCase& c, std::ostream* os) {
  *os << c.name;
}

// True when a pixel of the other colour touches (x, y), diagonals included.
bool IsEdge(const Bilevel& bitmap, std::uint32_t x, std::uint32_t y) {
  // Scans the 3 × 3 block around (x, y), clipped at the borders. At corner (0, 0) only four pixels
  // are read. The pixel itself is included but never differs from itself.
  for (std::uint32_t ny = y == 0 ? 0 : y - 1; ny <= y + 1 && ny < bitmap.height; ++ny) {
    for (std::uint32_t nx = x == 0 ? 0 : x - 1; nx <= x + 1 && nx < bitmap.width; ++nx) {
      if (bitmap.At(nx, ny) != bitmap.At(x, y)) {
        return true;
      }
    }
  }
  return false;
}

// Counts mismatched pixels, split by whether the expected pixel borders the other colour.
struct Mismatches {
  std::size_t edge = 0;
  std::size_t inner = 0;
};

// Compares the rendering, thresholded at half grey, with the bitmap.
Mismatches CompareBilevel(const Raster& raster, const Bilevel& expected) {
  EXPECT_EQ(raster.width, expected.width);
  EXPECT_EQ(raster.height, expected.height);
  Mismatches mismatches;
  // On a size mismatch, all of expected.black is counted as inner. This makes the inner-only
  // pdftoppm check fail as well, without reading past the raster.
  if (raster.width != expected.width || raster.height != expected.height) {
    mismatches.inner = expected.black.size();
    return mismatches;
  }
  for (std::uint32_t y = 0; y < expected.height; ++y) {
    for (std::uint32_t x = 0; x < expected.width; ++x) {
      // Samples are row-major grey bytes, and anything darker than 128 counts as black.
      const bool black = raster.samples[static_cast<std::size_t>(y) * raster.width + x] < 128;
      if (black != expected.At(x, y)) {
        ++(IsEdge(expected, x, y) ? mismatches.edge : mismatches.inner);
      }
    }
  }
  return mismatches;
}

class ImageEmbedding : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageEmbedding, ReadersSeeTheImageAsEncoded) {
  const ImageCase& c = GetParam();
  const ScopedTempDir dir;
  const std::string pdfPath = WritePdfOfOneImage(c, dir);

  // qpdf exits with 0 only when it finds no structural problems.
  EXPECT_EQ(testing::RunCommand({"qpdf", "--check", pdfPath}).exitCode, 0);
  const auto images = ListImages(pdfPath);
  // Stops the test here because the per-image loop and the row sum would be meaningless with a
  // different count.
  ASSERT_EQ(images.size(), c.imageCount);
  std::uint32_t rows = 0;
  for (const auto& image : images) {
    EXPECT_EQ(image.page, 1);
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.encoding, c.encoding);
    EXPECT_EQ(image.colour, c.colour);
    EXPECT_EQ(image.components, c.components);
    EXPECT_EQ(image.bitsPerComponent, c.bitsPerComponent);
    // Strips are stacked vertically, so their heights must sum to the full image: 50 + 50 + 50 +
    // 50 + 16 = 216.
    rows += image.height;
  }
  EXPECT_EQ(rows, kHeight);

  for (const Check check : c.checks) {
    if (check == Check::kSameBytes) {
      // pdfimages numbers its output from extracted-000. The comparison reuses the fixture's
      // extension, so it relies on pdfimages naming the first stream with that same extension.
      RunReader({"pdfimages", "-all", pdfPath, dir.File("extracted")});
      const std::string input = ReadFileBytes(dir.File(c.fileName));
      const std::string extension = std::filesystem::path(c.fileName).extension().string();
      EXPECT_EQ(ReadFileBytes(dir.File("extracted-000" + extension)), input);
    } else if (check == Check::kBilevelPixels) {
      const Bilevel expected = testing::PatternBitmap(kWidth, kHeight);
      // MuPDF draws a 1-bit image at its own resolution exactly. Poppler interpolates images
      // drawn at 1:1 with a half-pixel offset, which moves the edges of this edge-rich
      // pattern, but nothing away from an edge may differ.
      const Mismatches mupdf = CompareBilevel(Render("mutool", pdfPath, dir, 1), expected);
      // Both edge and inner mismatches must be zero for MuPDF, unlike Poppler below.
      EXPECT_EQ(mupdf.edge + mupdf.inner, 0u);
      EXPECT_EQ(CompareBilevel(Render("pdftoppm", pdfPath, dir, 1), expected).inner, 0u);
    } else {
      const std::vector<std::uint8_t> expected = testing::ColourPattern(kWidth, kHeight);
      const Raster raster = Render("mutool", pdfPath, dir, 3);
      ASSERT_EQ(raster.samples.size(), expected.size());
      double difference = 0;
      // uint8 samples are promoted to int before subtracting, so negative differences are taken as
      // absolute values, not wrapped.
      for (std::size_t i = 0; i < expected.size(); ++i) {
        difference += std::abs(raster.samples[i] - expected[i]);
      }
      // Lossy codecs and CMYK round trips stay within some levels; an inverted CMYK or a
      // swapped channel would be off by about a hundred.
      EXPECT_LT(difference / expected.size(), 20.0);
    }
  }
}

// Names each instantiation after the case, giving names such as
// Pdflib/ImageEmbedding.ReadersSeeTheImageAsEncoded/JpegRgb.
INSTANTIATE_TEST_SUITE_P(Pdflib, ImageEmbedding, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold
