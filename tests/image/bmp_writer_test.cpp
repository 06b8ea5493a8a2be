/*
 * Tests the bilevel BMP writer by writing bitmaps into a temporary directory and reading the file
 * bytes back. Header fields are checked at fixed byte offsets through two little-endian helpers.
 * The tests also cover bottom-up row order with 4-byte row padding, conversion of dots per inch
 * into rounded pixels per metre, and agreement with ImageMagick's decoding. A final test checks
 * that an empty bitmap throws and leaves no file behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::ElementsAre;
using testing::MagickSamples;
using testing::NamesIn;
using testing::PatternBilevel;
using testing::ReadFileBytes;
using testing::SamplesOf;
using testing::ScopedTempDir;

// Little-endian header fields.
std::uint32_t U16At(const std::string& bytes, std::size_t offset) {
  // Each byte is cast through uint8_t before widening, so a char holding 0x80 or above adds its
  // value instead of sign-extending. at() throws std::out_of_range when offset + 1 is past the
  // end, which turns a truncated header into a test error.
  return static_cast<std::uint8_t>(bytes.at(offset)) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes.at(offset + 1))) << 8);
}

std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
  // The lower half comes first; for example, bytes 3E 00 00 00 at offset 10 give 62.
  return U16At(bytes, offset) | (U16At(bytes, offset + 2) << 16);
}

TEST(BmpWriter, HeadersDescribeAnUncompressedOneBitBottomUpImage) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.bmp");
  WriteBilevelBmp(path, PatternBilevel(37, 11), {300, 300});

  const std::string bytes = ReadFileBytes(path);
  // 37 pixels take 5 bytes, padded to 8; 14 + 40 + 8 header and palette bytes.
  ASSERT_EQ(bytes.size(), 62u + 8u * 11u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The file size field must equal the real length, 62 + 88 = 150 bytes here.
  EXPECT_EQ(U32At(bytes, 2), bytes.size());
  EXPECT_EQ(U32At(bytes, 10), 62u);          // pixel data offset
  EXPECT_EQ(U32At(bytes, 14), 40u);          // BITMAPINFOHEADER
  EXPECT_EQ(U32At(bytes, 18), 37u);          // width
  EXPECT_EQ(U32At(bytes, 22), 11u);          // positive height: bottom-up
  EXPECT_EQ(U16At(bytes, 26), 1u);           // planes
  EXPECT_EQ(U16At(bytes, 28), 1u);           // bits per pixel
  EXPECT_EQ(U32At(bytes, 30), 0u);           // BI_RGB
  EXPECT_EQ(U32At(bytes, 34), 8u * 11u);     // image size
  EXPECT_EQ(U32At(bytes, 54), 0x00FFFFFFu);  // palette 0: white
  EXPECT_EQ(U32At(bytes, 58), 0x00000000u);  // palette 1: black
}

TEST(BmpWriter, BottomRowComesFirstWithSetBitsBlack) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.bmp");
  BilevelBitmap bitmap(9, 2);
  bitmap.SetBlack(0, 1, true);  // bottom row: first and last pixel black
  bitmap.SetBlack(8, 1, true);
  bitmap.SetBlack(1, 0, true);  // top row: second pixel black
  WriteBilevelBmp(path, bitmap, {300, 300});

  const std::string bytes = ReadFileBytes(path);
  // Each 9-pixel row needs 2 bytes, which are padded to 4, so the two rows add 8 bytes after the
  // 62-byte header.
  ASSERT_EQ(bytes.size(), 62u + 2 * 4);
  // Bottom row first: pixel 0 sets bit 0x80 of byte 0, pixel 8 sets bit 0x80 of byte 1, then
  // padding. The top row follows, where pixel 1 is bit 0x40.
  EXPECT_THAT(bytes.substr(62), ElementsAre('\x80', '\x80', 0, 0, '\x40', 0, 0, 0));
}

struct ResolutionCase {
  Resolution dpi;      // written
  std::uint32_t ppmX;  // expected pixels per metre, horizontal
  std::uint32_t ppmY;  // expected pixels per metre, vertical
};

class BmpResolution : public ::testing::TestWithParam<ResolutionCase> {};

// Offsets 38 and 42 hold the horizontal and vertical resolution of the 40-byte info header, as dpi
// / 0.0254 rounded. For example, 72 gives 2834.6, which becomes 2835, and 96 gives 3779.5, which
// becomes 3780; truncating would fail both.
TEST_P(BmpResolution, IsRecordedAsRoundedPixelsPerMetre) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.bmp");
  WriteBilevelBmp(path, PatternBilevel(), GetParam().dpi);
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(U32At(bytes, 38), GetParam().ppmX);
  EXPECT_EQ(U32At(bytes, 42), GetParam().ppmY);
}

INSTANTIATE_TEST_SUITE_P(Dpi, BmpResolution,
                         ::testing::Values(ResolutionCase{{300, 300}, 11811, 11811},
                                           ResolutionCase{{200, 100}, 7874, 3937},
                                           ResolutionCase{{72, 96}, 2835, 3780},
                                           ResolutionCase{{600, 1200}, 23622, 47244}));

TEST(BmpWriter, ImageMagickDecodesTheSamePixelsAndResolution) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.bmp");
  const BilevelBitmap bitmap = PatternBilevel(45, 17);
  WriteBilevelBmp(path, bitmap, {300, 300});

  // Compares ImageMagick's gray samples of the written file with the bitmap's own samples.
  EXPECT_EQ(MagickSamples(path, "gray"), SamplesOf(bitmap));
  // The format prints width, height, depth and the x resolution times 2.54, rounded, which turns
  // ImageMagick's per-centimetre BMP resolution back into dots per inch.
  const auto identified =
      testing::RunCommand({"identify", "-format", "%w %h %z %[fx:round(resolution.x*2.54)]", path});
  EXPECT_EQ(identified.output, "45 17 1 300");
}

TEST(BmpWriter, RefusesAnEmptyBitmap) {
  const ScopedTempDir dir;
  EXPECT_THROW(WriteBilevelBmp(dir.File("page.bmp"), BilevelBitmap(), {300, 300}), ImageWriteError);
  // The failed write must leave neither a file nor a partial file in the directory.
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

}  // namespace
}  // namespace pagefold
