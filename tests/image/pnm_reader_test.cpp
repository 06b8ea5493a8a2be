/*
 * Tests the PNM reader (P1 to P6) in three ways: hand-made byte strings with known pixels,
 * malformed headers and data that must be refused, and corpus files compared with ImageMagick.
 * ReadImageBytes returns both the info and the decode attempt for a byte string, so each table row
 * checks both paths. Corpus tests skip when the files or convert are missing. A final sweep reads
 * every PNM-named file in two corpus folders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/reader_checks.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::BitmapKind;
using testing::CorpusDir;
using testing::CorpusPath;
using testing::HaveProgram;
using testing::kBilevelBitmap;
using testing::kGreyBitmap;
using testing::kRgbBitmap;
using testing::ReadImageBytes;
using testing::RgbSamplesOf;

// rgb widens every bitmap kind to RGB, so bilevel, grey and colour results compare the same way.
struct PnmCase {
  const char* name;
  std::string bytes;              // the whole file
  std::int32_t bits;              // bits per sample as stored
  std::int32_t samples;           // samples per pixel as stored
  BitmapKind kind;                // decoded bitmap
  std::vector<std::uint8_t> rgb;  // decoded pixels widened to RGB, top row first
};

const std::vector<std::uint8_t> kBlackWhiteBlack = {0, 0, 0, 255, 255, 255, 0, 0, 0};

// Maxima other than 255 are rescaled to 8 bits. In P2 with maximum 15, 5 becomes 5 × 255 / 15 =
// 85, yet 8 bits is reported. In 16-bit P6 with maximum 1000, 1000 becomes 255 and 500 becomes
// 127.5, rounded to 128. 0x8000 over 65535 also gives 128. The P4 byte 0xA0 holds bits 1 0 1,
// which are black, white, black. Explicit string lengths keep embedded zero bytes.
std::vector<PnmCase> Cases() {
  using std::string;
  return {
      {"PlainBitmapWithComment", "P1\n# made by hand\n3 1\n1 0 1\n", 1, 1, kBilevelBitmap,
       kBlackWhiteBlack},
      {"PlainBitmapDigitsTogether", "P1 3 1 101", 1, 1, kBilevelBitmap, kBlackWhiteBlack},
      {"RawBitmap", string("P4\n3 1\n\xA0", 8), 1, 1, kBilevelBitmap, kBlackWhiteBlack},
      {"PlainGreySmallMaximum",
       "P2\n3 1\n15\n0 15 5\n",
       8,
       1,
       kGreyBitmap,
       {0, 0, 0, 255, 255, 255, 85, 85, 85}},
      {"RawGrey", string("P5 2 1 255\n\x10\x20", 13), 8, 1, kGreyBitmap, {16, 16, 16, 32, 32, 32}},
      {"RawGreySixteenBit",
       string("P5\n2 1\n65535\n\xFF\xFF\x80\x00", 17),
       16,
       1,
       kGreyBitmap,
       {255, 255, 255, 128, 128, 128}},
      {"PlainPixmapCommentsBetweenNumbers",
       "P3 #a\n1 #b\n1\n#c\n255\n1 2 3",
       8,
       3,
       kRgbBitmap,
       {1, 2, 3}},
      {"RawPixmap", string("P6\n1 1\n255\n\x01\x02\x03", 14), 8, 3, kRgbBitmap, {1, 2, 3}},
      {"RawPixmapSixteenBit",
       string("P6\n1 1\n1000\n\x03\xE8\x01\xF4\x00\x00", 18),
       16,
       3,
       kRgbBitmap,
       {255, 128, 0}},
  };
}

class PnmLayout : public ::testing::TestWithParam<PnmCase> {};

// Every case is named image.pgm even when it is P1, P3 or P6, so the magic number must select the
// variant. No PNM header carries resolution, so the default 96 is expected.
TEST_P(PnmLayout, ReadsLayoutAndPixels) {
  const PnmCase& c = GetParam();
  const testing::ReadOutcome read = ReadImageBytes(c.bytes, "image.pgm");
  const auto& info = read.info;
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Pxm);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  EXPECT_EQ(info->DpiX, 96);
  EXPECT_EQ(info->DpiY, 96);
  const auto& image = read.image;
  ASSERT_TRUE(image);
  EXPECT_EQ(testing::KindOf(image->bitmap), c.kind);
  EXPECT_EQ(RgbSamplesOf(image->bitmap), c.rgb);
}

INSTANTIATE_TEST_SUITE_P(Cases, PnmLayout, ::testing::ValuesIn(Cases()), testing::ParamName());

using testing::RefusalCase;

class PnmRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Header faults must make the info fail too: zero or negative size, maximum 0 or above 65535,
// sizes whose pixel count is too large (100000 squared RGB is 3e10 bytes), and a cut header.
// Faults found only in the data leave the info readable but must stop decoding: a short raster, a
// non-number, or a 2 in a bitmap.
TEST_P(PnmRefusal, FailsCleanly) {
  const testing::ReadOutcome read = ReadImageBytes(GetParam().bytes, "image.ppm");
  EXPECT_EQ(read.info.has_value(), GetParam().infoReadable);
  EXPECT_FALSE(read.image.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PnmRefusal,
    ::testing::Values(RefusalCase{"NegativeWidth", "P5\n-1 2\n255\n", false},
                      RefusalCase{"ZeroHeight", "P5\n1 0\n255\n", false},
                      RefusalCase{"ZeroMaximum", "P5\n1 1\n0\n\x01", false},
                      RefusalCase{"MaximumBeyondSixteenBits", "P5\n1 1\n70000\n\x01\x01", false},
                      RefusalCase{"HugeSize", "P6\n99999999999 99999999999\n255\n", false},
                      RefusalCase{"BombWithinNumberLimits", "P6\n100000 100000\n255\n", false},
                      RefusalCase{"HeaderCutShort", "P6\n12", false},
                      RefusalCase{"RawDataTruncated", "P6\n4 4\n255\nabc", true},
                      RefusalCase{"TextSampleNotANumber", "P2\n2 1\n255\n7 x\n", true},
                      RefusalCase{"BitmapDigitTwo", "P1\n2 1\n1 2\n", true}),
    testing::ParamName());

// Corpus files and ImageMagick's decoding of them.
struct CorpusCase {
  const char* file;  // below the corpus folder
  std::int32_t width;
  std::int32_t height;
  std::int32_t bits;     // bits per sample as stored
  std::int32_t samples;  // samples per pixel as stored
};

class PnmCorpus : public ::testing::TestWithParam<CorpusCase> {};

// Size and layout are checked before looking for convert, so they still run on machines without
// ImageMagick.
TEST_P(PnmCorpus, MatchesImageMagick) {
  const CorpusCase& c = GetParam();
  const std::string path = CorpusPath(c.file);
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "corpus not present";
  }
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.Width, c.width);
  EXPECT_EQ(image->info.Height, c.height);
  EXPECT_EQ(image->info.BitsPerSample, c.bits);
  EXPECT_EQ(image->info.SamplesPerPixel, c.samples);
  if (!HaveProgram("convert")) {
    GTEST_SKIP() << "ImageMagick not installed";
  }
  testing::ExpectMagickAgrees(path, image->bitmap, 1);  // 16-bit: rounding against truncation
}

INSTANTIATE_TEST_SUITE_P(
    Files, PnmCorpus,
    ::testing::Values(CorpusCase{"pillow/pnm/hopper_1bit.pbm", 128, 128, 1, 1},
                      CorpusCase{"pillow/pnm/hopper_1bit_plain.pbm", 128, 128, 1, 1},
                      CorpusCase{"pillow/pnm/hopper_8bit.pgm", 128, 128, 8, 1},
                      CorpusCase{"pillow/pnm/hopper_8bit_plain.pgm", 128, 128, 8, 1},
                      CorpusCase{"pillow/pnm/hopper_16bit.pgm", 128, 128, 16, 1},
                      CorpusCase{"pillow/pnm/16_bit_binary.pgm", 20, 100, 16, 1},
                      CorpusCase{"pillow/pnm/hopper.ppm", 128, 128, 8, 3},
                      CorpusCase{"pillow/pnm/hopper_8bit_plain.ppm", 128, 128, 8, 3},
                      CorpusCase{"libtiff/miniswhite-1c-1b.pbm", 157, 151, 1, 1},
                      CorpusCase{"libtiff/minisblack-1c-8b.pgm", 157, 151, 8, 1},
                      CorpusCase{"libtiff/rgb-3c-8b.ppm", 157, 151, 8, 3},
                      CorpusCase{"libtiff/rgb-3c-16b.ppm", 157, 151, 16, 3}));

// Every PNM-named file of the corpus either decodes to the size its parameters give or is
// refused; a PNG stored as .pbm is read by its content.
TEST(PnmReader, EveryCorpusFileReadsOrFailsCleanly) {
  if (!std::filesystem::exists(CorpusDir() / "pillow/pnm")) {
    GTEST_SKIP() << "corpus not present";
  }
  // The threshold is the 12 files that PnmCorpus lists, so the sweep must reach at least those.
  EXPECT_GE(testing::ReadBothWays(
                testing::SweepCorpusFolders({"pillow/pnm", "libtiff"}, {".pbm", ".pgm", ".ppm"})),
            12);
}

}  // namespace
}  // namespace pagefold
