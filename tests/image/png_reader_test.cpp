/*
 * Checks the PNG reader against PngSuite and other corpus files, against files that ImageMagick's
 * convert writes on the fly, and against in-memory and truncated input. Table-driven suites cover
 * three areas: stored layout, pHYs resolution and 1-bit codings. Each row goes first through
 * ReadImageInfo for header fields, then through DecodeImage for the bitmap. The bitmap is compared
 * with ImageMagick's own decoding or with a generated pattern. Files made during a test live in a
 * ScopedTempDir.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::BitmapKind;
using testing::CorpusPath;
using testing::kBilevelBitmap;
using testing::kGreyBitmap;
using testing::kRgbBitmap;
using testing::ReadFileBytes;
using testing::RunOrThrow;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// One PngSuite file, the layout its header should report and the bitmap kind it should decode to.
// Bits and samples describe storage, not output: basn3p08 reports 8 bits and 1 sample (palette
// indexes) yet decodes to RGB.
struct LayoutCase {
  const char* path;      // in the corpus (PngSuite names: n plain, i Adam7; g grey, c RGB,
                         // p palette, a alpha; then the bit depth)
  std::int32_t bits;     // reported BitsPerSample
  std::int32_t samples;  // reported SamplesPerPixel
  BitmapKind kind;       // bitmap that decoding gives
};

class PngLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Checks the header first, then decodes. Bilevel results must match ImageMagick exactly. Other
// kinds only need 50 dB PSNR, because 16-bit samples are narrowed and may round differently from
// the reference.
TEST_P(PngLayoutTest, ReportsStoredLayoutAndDecodesAsImageMagickDoes) {
  const LayoutCase& c = GetParam();
  const std::string path = CorpusPath(c.path);
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Png);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(testing::KindOf(image->bitmap), c.kind);
  // PngSuite files record gAMA 1.0, which ImageMagick takes as linear light to be converted;
  // samples are kept as stored here.
  const std::vector<std::string> asStored{"-set", "colorspace", "sRGB"};
  // A 1-bit palette file such as basn3p01 also decodes to bilevel, so it is compared by mismatch
  // count, which must be zero.
  if (c.kind == kBilevelBitmap) {
    EXPECT_EQ(testing::BilevelMismatchesAgainstMagick(
                  path, 0, std::get<BilevelBitmap>(image->bitmap), asStored),
              0);
  } else {  // lossless: only 16-bit samples may round differently
    EXPECT_GE(testing::PsnrAgainstMagick(path, 0, image->bitmap, asStored), 50);
  }
}

// Most colour types appear both plain and Adam7-interlaced. The rows show where bilevel stops:
// 1-bit grey and 1-bit palette decode to bilevel, while 2-, 4- and 8-bit palettes decode to RGB.
INSTANTIATE_TEST_SUITE_P(
    PngSuite, PngLayoutTest,
    ::testing::Values(LayoutCase{"pngsuite/basn0g01.png", 1, 1, kBilevelBitmap},
                      LayoutCase{"pngsuite/basi0g01.png", 1, 1, kBilevelBitmap},
                      LayoutCase{"pngsuite/basn3p01.png", 1, 1, kBilevelBitmap},
                      LayoutCase{"pngsuite/basn0g02.png", 2, 1, kGreyBitmap},
                      LayoutCase{"pngsuite/basn0g04.png", 4, 1, kGreyBitmap},
                      LayoutCase{"pngsuite/basn0g08.png", 8, 1, kGreyBitmap},
                      LayoutCase{"pngsuite/basn0g16.png", 16, 1, kGreyBitmap},
                      LayoutCase{"pngsuite/basi0g16.png", 16, 1, kGreyBitmap},
                      LayoutCase{"pngsuite/basn3p02.png", 2, 1, kRgbBitmap},
                      LayoutCase{"pngsuite/basn3p04.png", 4, 1, kRgbBitmap},
                      LayoutCase{"pngsuite/s39i3p04.png", 4, 1, kRgbBitmap},
                      LayoutCase{"pngsuite/basn3p08.png", 8, 1, kRgbBitmap},
                      LayoutCase{"pngsuite/basi3p08.png", 8, 1, kRgbBitmap},
                      LayoutCase{"pngsuite/basn4a08.png", 8, 2, kRgbBitmap},
                      LayoutCase{"pngsuite/basn4a16.png", 16, 2, kRgbBitmap},
                      LayoutCase{"pngsuite/basn2c08.png", 8, 3, kRgbBitmap},
                      LayoutCase{"pngsuite/basi2c08.png", 8, 3, kRgbBitmap},
                      LayoutCase{"pngsuite/basn2c16.png", 16, 3, kRgbBitmap},
                      LayoutCase{"pngsuite/tbrn2c08.png", 8, 3, kRgbBitmap},  // tRNS colour
                      LayoutCase{"pngsuite/basn6a08.png", 8, 4, kRgbBitmap},
                      LayoutCase{"pngsuite/basn6a16.png", 16, 4, kRgbBitmap},
                      LayoutCase{"pngsuite/basi6a16.png", 16, 4, kRgbBitmap}),
    testing::ParamPathName());

// pHYs: pixels per metre when its unit is the metre; otherwise no resolution.
struct DpiCase {
  const char* path;
  std::int32_t dpiX;
  std::int32_t dpiY;
};

class PngDpiTest : public ::testing::TestWithParam<DpiCase> {};

// Only the header is read. Per-metre values become dots per inch by rounding, not truncation. For
// example, 2834 × 0.0254 = 71.98 gives 72, and 1000 × 0.0254 = 25.4 gives 25.
TEST_P(PngDpiTest, MapsPhysicalPixelSize) {
  const auto info = ReadImageInfo(CorpusPath(GetParam().path), 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, GetParam().dpiX);
  EXPECT_EQ(info->DpiY, GetParam().dpiY);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, PngDpiTest,
    ::testing::Values(DpiCase{"pngsuite/basn2c08.png", 96, 96},  // no pHYs
                      DpiCase{"pngsuite/cdsn2c08.png", 96, 96},  // unit unknown
                      DpiCase{"pngsuite/cdun2c08.png", 25, 25},  // 1000 per metre
                      DpiCase{"pillow/png/exif.png", 72, 72},    // 2834 per metre
                      DpiCase{"tesseract-test/phototest-rotated-L.png", 200, 200}),
    testing::ParamPathName());

// PNG stores density only per metre, so convert turns 300×150 dpi into about 11811 and 5906 per
// metre. Reading back exactly 300 and 150 shows that the axes stay apart and that the round trip
// through metres lands on whole inches.
TEST(PngReaderTest, NonSquarePixelsPerMetre) {
  ScopedTempDir dir;
  const std::string path = dir.File("dense.png");
  RunOrThrow({"convert", "-size", "8x8", "xc:gray", "-units", "PixelsPerInch", "-density",
              "300x150", path});
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, 300);
  EXPECT_EQ(info->DpiY, 150);
}

// The pattern stored as 1-bit grey and as a 1-bit palette, plain and interlaced.
struct BilevelCase {
  const char* name;
  std::vector<std::string> options;  // ImageMagick's PNG writer switches
};

class PngBilevelTest : public ::testing::TestWithParam<BilevelCase> {};

// The pattern is 45 × 29, so rows do not end on a byte boundary. It is written as PBM, then
// recoded by convert with the row's switches. The reader must report 1 bit and 1 sample and return
// every pixel unchanged.
TEST_P(PngBilevelTest, KeepsEveryPixel) {
  constexpr int kWidth = 45;
  constexpr int kHeight = 29;
  ScopedTempDir dir;
  const std::string pbm = dir.File("pattern.pbm");
  const std::string png = dir.File("pattern.png");
  WriteFileBytes(pbm, testing::PbmOf(testing::PatternBilevel(kWidth, kHeight)));
  std::vector<std::string> argv{"convert", pbm};
  argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
  argv.push_back(png);
  RunOrThrow(argv);
  const auto info = ReadImageInfo(png, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->BitsPerSample, 1);
  EXPECT_EQ(info->SamplesPerPixel, 1);
  const auto image = DecodeImage(png, 0);
  ASSERT_TRUE(image);
  testing::ExpectSameBilevel(image->bitmap, testing::PatternBilevel(kWidth, kHeight));
}

INSTANTIATE_TEST_SUITE_P(
    Codings, PngBilevelTest,
    ::testing::Values(
        BilevelCase{"Grey", {"-define", "png:color-type=0", "-define", "png:bit-depth=1"}},
        BilevelCase{
            "GreyInterlaced",
            {"-interlace", "PNG", "-define", "png:color-type=0", "-define", "png:bit-depth=1"}},
        BilevelCase{"Palette", {"-define", "png:color-type=3", "-define", "png:bit-depth=1"}},
        BilevelCase{
            "PaletteInterlaced",
            {"-interlace", "PNG", "-define", "png:color-type=3", "-define", "png:bit-depth=1"}}),
    testing::ParamName());

// basi6a16 is 16-bit interlaced RGBA. The span decoder must report the same layout and yield the
// same RGB samples as the file decoder. Unlike DecodeImage, which returns an empty result, it
// throws ImageReadError on cut input.
TEST(PngReaderTest, DecodesFromMemoryLikeFromFile) {
  const std::string path = CorpusPath("pngsuite/basi6a16.png");
  const std::string bytes = ReadFileBytes(path);
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  const DecodedImage fromMemory = DecodePngFromMemory(span);
  const auto fromFile = DecodeImage(path, 0);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromMemory.info.BitsPerSample, 16);
  EXPECT_EQ(fromMemory.info.SamplesPerPixel, 4);
  EXPECT_EQ(testing::RgbSamplesOf(fromMemory.bitmap), testing::RgbSamplesOf(fromFile->bitmap));
  EXPECT_THROW(DecodePngFromMemory(span.first(span.size() / 2)), ImageReadError);
  // 10 bytes hold the 8-byte signature and only part of the IHDR chunk's length and type.
  EXPECT_THROW(DecodePngFromMemory(span.first(10)), ImageReadError);
}

// Half of hopper.png still contains the header chunks, so the info reads but decoding fails. The
// first 20 bytes end inside IHDR, so both calls must return empty instead of throwing.
TEST(PngReaderTest, TruncatedFilesFailCleanly) {
  ScopedTempDir dir;
  const std::string bytes = ReadFileBytes(CorpusPath("pillow/png/hopper.png"));
  const std::string cutInData = dir.File("data.png");
  WriteFileBytes(cutInData, bytes.substr(0, bytes.size() / 2));
  EXPECT_TRUE(ReadImageInfo(cutInData, 0));
  EXPECT_FALSE(DecodeImage(cutInData, 0));
  const std::string cutInHeader = dir.File("header.png");
  WriteFileBytes(cutInHeader, bytes.substr(0, 20));
  EXPECT_FALSE(ReadImageInfo(cutInHeader, 0));
  EXPECT_FALSE(DecodeImage(cutInHeader, 0));
}

}  // namespace
}  // namespace pagefold
