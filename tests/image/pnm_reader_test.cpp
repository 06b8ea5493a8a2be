#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusDir;
using testing::HaveProgram;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

std::vector<std::uint8_t> RgbSamples(const Bitmap& bitmap) {
  const RgbBitmap rgb = ToRgb(bitmap);
  return {rgb.Pixels().begin(), rgb.Pixels().end()};
}

struct PnmCase {
  const char* name;
  std::string bytes;              // the whole file
  std::int32_t bits;              // bits per sample as stored
  std::int32_t samples;           // samples per pixel as stored
  std::size_t kind;               // decoded bitmap: 0 bilevel, 1 grey, 2 RGB
  std::vector<std::uint8_t> rgb;  // decoded pixels widened to RGB, top row first
};

const std::vector<std::uint8_t> kBlackWhiteBlack = {0, 0, 0, 255, 255, 255, 0, 0, 0};

std::vector<PnmCase> Cases() {
  using std::string;
  return {
      {"PlainBitmapWithComment", "P1\n# made by hand\n3 1\n1 0 1\n", 1, 1, 0, kBlackWhiteBlack},
      {"PlainBitmapDigitsTogether", "P1 3 1 101", 1, 1, 0, kBlackWhiteBlack},
      {"RawBitmap", string("P4\n3 1\n\xA0", 8), 1, 1, 0, kBlackWhiteBlack},
      {"PlainGreySmallMaximum",
       "P2\n3 1\n15\n0 15 5\n",
       8,
       1,
       1,
       {0, 0, 0, 255, 255, 255, 85, 85, 85}},
      {"RawGrey", string("P5 2 1 255\n\x10\x20", 13), 8, 1, 1, {16, 16, 16, 32, 32, 32}},
      {"RawGreySixteenBit",
       string("P5\n2 1\n65535\n\xFF\xFF\x80\x00", 17),
       16,
       1,
       1,
       {255, 255, 255, 128, 128, 128}},
      {"PlainPixmapCommentsBetweenNumbers", "P3 #a\n1 #b\n1\n#c\n255\n1 2 3", 8, 3, 2, {1, 2, 3}},
      {"RawPixmap", string("P6\n1 1\n255\n\x01\x02\x03", 14), 8, 3, 2, {1, 2, 3}},
      {"RawPixmapSixteenBit",
       string("P6\n1 1\n1000\n\x03\xE8\x01\xF4\x00\x00", 18),
       16,
       3,
       2,
       {255, 128, 0}},
  };
}

class PnmLayout : public ::testing::TestWithParam<PnmCase> {};

TEST_P(PnmLayout, ReadsLayoutAndPixels) {
  const PnmCase& c = GetParam();
  const ScopedTempDir dir;
  const std::string path = dir.File("image.pgm");
  WriteFileBytes(path, c.bytes);
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Pxm);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  EXPECT_EQ(info->DpiX, 96);
  EXPECT_EQ(info->DpiY, 96);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bitmap.index(), c.kind);
  EXPECT_EQ(RgbSamples(image->bitmap), c.rgb);
}

INSTANTIATE_TEST_SUITE_P(Cases, PnmLayout, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::string bytes;
  bool infoReadable;  // the fault lies past the header
};

class PnmRefusal : public ::testing::TestWithParam<BadCase> {};

TEST_P(PnmRefusal, FailsCleanly) {
  const ScopedTempDir dir;
  const std::string path = dir.File("image.ppm");
  WriteFileBytes(path, GetParam().bytes);
  EXPECT_EQ(ReadImageInfo(path, 0).has_value(), GetParam().infoReadable);
  EXPECT_FALSE(DecodeImage(path, 0).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PnmRefusal,
    ::testing::Values(BadCase{"NegativeWidth", "P5\n-1 2\n255\n", false},
                      BadCase{"ZeroHeight", "P5\n1 0\n255\n", false},
                      BadCase{"ZeroMaximum", "P5\n1 1\n0\n\x01", false},
                      BadCase{"MaximumBeyondSixteenBits", "P5\n1 1\n70000\n\x01\x01", false},
                      BadCase{"HugeSize", "P6\n99999999999 99999999999\n255\n", false},
                      BadCase{"BombWithinNumberLimits", "P6\n100000 100000\n255\n", false},
                      BadCase{"HeaderCutShort", "P6\n12", false},
                      BadCase{"RawDataTruncated", "P6\n4 4\n255\nabc", true},
                      BadCase{"TextSampleNotANumber", "P2\n2 1\n255\n7 x\n", true},
                      BadCase{"BitmapDigitTwo", "P1\n2 1\n1 2\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Corpus files and ImageMagick's decoding of them.
struct CorpusCase {
  const char* file;  // below the corpus folder
  std::int32_t width;
  std::int32_t height;
  std::int32_t bits;     // bits per sample as stored
  std::int32_t samples;  // samples per pixel as stored
};

class PnmCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(PnmCorpus, MatchesImageMagick) {
  const CorpusCase& c = GetParam();
  const std::string path = (CorpusDir() / c.file).string();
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
  const ScopedTempDir dir;
  const std::string raw = dir.File("im.rgb");
  const auto result = RunCommand({"convert", path, "-depth", "8", "rgb:" + raw});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string theirs = ReadFileBytes(raw);
  const std::vector<std::uint8_t> ours = RgbSamples(image->bitmap);
  ASSERT_EQ(ours.size(), theirs.size());
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    worst = std::max(worst, std::abs(ours[i] - static_cast<std::uint8_t>(theirs[i])));
  }
  EXPECT_LE(worst, 1);  // 16-bit samples: rounding against truncation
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
  const std::filesystem::path root = CorpusDir();
  if (!std::filesystem::exists(root / "pillow/pnm")) {
    GTEST_SKIP() << "corpus not present";
  }
  int decoded = 0;
  for (const char* folder : {"pillow/pnm", "libtiff"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".pbm" && extension != ".pgm" && extension != ".ppm") {
        continue;
      }
      const std::string path = entry.path().string();
      const auto info = ReadImageInfo(path, 0);
      const auto image = DecodeImage(path, 0);
      if (info && image) {
        EXPECT_EQ(WidthOf(image->bitmap), info->Width) << path;
        EXPECT_EQ(HeightOf(image->bitmap), info->Height) << path;
        ++decoded;
      }
    }
  }
  EXPECT_GE(decoded, 12);
}

}  // namespace
}  // namespace pagefold
