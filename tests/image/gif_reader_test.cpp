/*
 * Tests the GIF reader against ImageMagick. GIFs are built by running convert on generated PPM or
 * PBM pictures, gradients or plasma, or taken from the corpus. They are then read through
 * ReadImageInfo and DecodeImage. The tests cover how the reported bit depth follows the colour
 * table size and selects a bilevel or RGB bitmap, and interlaced against plain rows. They also
 * cover frame counting and selection by index, compositing of animation frames against
 * ImageMagick's coalesced frames, truncated files, and a tiny file whose logical screen is huge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusPath;
using testing::ReadFileBytes;
using testing::RunOrThrow;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A picture of `colours` distinct colours in vertical stripes, as a binary PPM.
std::string StripesPpm(int colours) {
  // Column x has colour (x, 255 - x, 7x mod 256), and the red channel alone keeps every column
  // distinct up to 256 columns. For example, 3 colours gives the header "P6\n3 4\n255\n" followed
  // by 36 pixel bytes.
  constexpr int kHeight = 4;
  std::string ppm = "P6\n" + std::to_string(colours) + " " + std::to_string(kHeight) + "\n255\n";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < colours; ++x) {
      ppm += static_cast<char>(x);
      ppm += static_cast<char>(255 - x);
      ppm += static_cast<char>(x * 7 % 256);
    }
  }
  return ppm;
}

// ImageMagick's view of frame `index` as a viewer shows it (frames composited in turn), over
// white, as 8-bit RGB bytes.
std::vector<std::uint8_t> MagickCoalescedFrame(const std::string& path, int index) {
  ScopedTempDir dir;
  const std::string pattern = dir.File("frame-%d.rgb");
  // -coalesce makes each output frame the whole composited screen, alpha removal flattens
  // transparent parts onto white, and the %d pattern writes one 3-bytes-per-pixel file per frame,
  // named by its index.
  RunOrThrow({"convert", path, "-coalesce", "-background", "white", "-alpha", "remove", "-alpha",
              "off", "-depth", "8", "rgb:" + pattern});
  const std::string frame = ReadFileBytes(dir.File("frame-" + std::to_string(index) + ".rgb"));
  return {frame.begin(), frame.end()};
}

using testing::BitmapKind;
using testing::kBilevelBitmap;
using testing::kRgbBitmap;

struct TableSizeCase {
  int colours;        // distinct colours in the picture; ImageMagick writes the next power of 2
  std::int32_t bits;  // reported BitsPerSample
  BitmapKind kind;
};

class GifLayoutTest : public ::testing::TestWithParam<TableSizeCase> {};

TEST_P(GifLayoutTest, BitsFollowColourTableSize) {
  const TableSizeCase& c = GetParam();
  ScopedTempDir dir;
  const std::string ppm = dir.File("stripes.ppm");
  const std::string gif = dir.File("stripes.gif");
  WriteFileBytes(ppm, StripesPpm(c.colours));
  RunOrThrow({"convert", ppm, gif});
  const auto info = ReadImageInfo(gif, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Gif);
  // Per the cases below, the reported depth is 1, 4 or 8. For example, 3 colours makes a 4-entry
  // table, which is reported as 4 bits, and 17 colours makes a 32-entry table, which is reported
  // as 8 bits.
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, 1);
  EXPECT_EQ(info->ImageCount, 1);
  // 96 dpi is expected in both directions for every case.
  EXPECT_EQ(info->DpiX, 96);
  EXPECT_EQ(info->DpiY, 96);
  const auto image = DecodeImage(gif, 0);
  ASSERT_TRUE(image);
  ASSERT_EQ(testing::KindOf(image->bitmap), c.kind);
  if (c.kind == kBilevelBitmap) {
    // Bilevel results are compared by counting mismatched pixels; colour results by PSNR, which is
    // infinite only when every sample matches.
    EXPECT_EQ(
        testing::BilevelMismatchesAgainstMagick(gif, 0, std::get<BilevelBitmap>(image->bitmap)), 0);
  } else {  // palette colours are exact
    EXPECT_EQ(testing::PsnrAgainstMagick(gif, 0, image->bitmap), INFINITY);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TableSizes, GifLayoutTest,
    ::testing::Values(TableSizeCase{2, 1, kBilevelBitmap}, TableSizeCase{3, 4, kRgbBitmap},
                      TableSizeCase{16, 4, kRgbBitmap}, TableSizeCase{17, 8, kRgbBitmap},
                      TableSizeCase{200, 8, kRgbBitmap}),
    [](const auto& info) { return std::to_string(info.param.colours) + "Colours"; });

TEST(GifReaderTest, TwoColourGifKeepsEveryPixel) {
  constexpr int kWidth = 53;
  constexpr int kHeight = 19;
  ScopedTempDir dir;
  const std::string pbm = dir.File("pattern.pbm");
  WriteFileBytes(pbm, testing::PbmOf(testing::PatternBilevel(kWidth, kHeight)));
  // "GIF" stores rows in interlaced pass order, so both row orders must decode to the same
  // pattern.
  for (const char* interlace : {"None", "GIF"}) {
    const std::string gif = dir.File(std::string("pattern-") + interlace + ".gif");
    RunOrThrow({"convert", pbm, "-interlace", interlace, gif});
    const auto image = DecodeImage(gif, 0);
    ASSERT_TRUE(image) << interlace;
    EXPECT_EQ(image->info.BitsPerSample, 1);
    testing::ExpectSameBilevel(image->bitmap, testing::PatternBilevel(kWidth, kHeight));
  }
}

TEST(GifReaderTest, CountsFramesAndSelectsEachOne) {
  ScopedTempDir dir;
  const std::string gif = dir.File("three frames.gif");
  // Eight-row gradients: colour tables of eight entries, so the frames decode in colour.
  RunOrThrow({"convert", "-size", "12x8", "gradient:red-blue", "gradient:lime-black",
              "gradient:white-blue", gif});
  // The first pixel of each frame is its gradient's start colour: red, lime (0, 255, 0) and white.
  const std::vector<std::vector<std::uint8_t>> topLeft{{255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
  for (int index = 0; index < 3; ++index) {
    const auto info = ReadImageInfo(gif, index);
    ASSERT_TRUE(info) << index;
    EXPECT_EQ(info->ImageCount, 3);
    EXPECT_EQ(info->ImageIndex, index);
    const auto image = DecodeImage(gif, index);
    ASSERT_TRUE(image) << index;
    const RgbBitmap rgb = ToRgb(image->bitmap);
    // Only the first three bytes of the RGB buffer, the top-left pixel, are compared.
    EXPECT_TRUE(std::equal(topLeft[index].begin(), topLeft[index].end(), rgb.Pixels().begin()))
        << index;
  }
  // Index 3 is one past the last of three frames and -1 is negative; both give empty results
  // instead of throwing.
  EXPECT_FALSE(ReadImageInfo(gif, 3));
  EXPECT_FALSE(DecodeImage(gif, 3));
  EXPECT_FALSE(ReadImageInfo(gif, -1));
}

// Frames of animations with each disposal method, composited as ImageMagick composites them.
struct FrameCase {
  const char* path;
  int frame;
};

class GifCompositingTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(GifCompositingTest, MatchesCoalescedFrame) {
  const std::string path = CorpusPath(GetParam().path);
  const auto image = DecodeImage(path, GetParam().frame);
  ASSERT_TRUE(image);
  // An infinite PSNR means the decoded frame equals the coalesced frame byte for byte.
  EXPECT_EQ(testing::Psnr(MagickCoalescedFrame(path, GetParam().frame),
                          testing::RgbSamplesOf(image->bitmap)),
            INFINITY);
}

INSTANTIATE_TEST_SUITE_P(Corpus, GifCompositingTest,
                         ::testing::Values(FrameCase{"pillow/gif/dispose_bgnd.gif", 1},
                                           FrameCase{"pillow/gif/dispose_bgnd.gif", 4},
                                           FrameCase{"pillow/gif/dispose_prev.gif", 2},
                                           FrameCase{"pillow/gif/dispose_prev.gif", 4},
                                           FrameCase{"pillow/gif/different_transparency.gif", 1},
                                           FrameCase{"pillow/gif/chi.gif", 12},
                                           FrameCase{"pillow/gif/iss634.gif", 41}),
                         [](const auto& info) {
                           // Joins the path-derived name and the frame number so the repeated
                           // files give distinct test names.
                           return testing::TestNameOfPath(info.param.path) + "_" +
                                  std::to_string(info.param.frame);
                         });

TEST(GifReaderTest, DamagedFramesFailCleanly) {
  ScopedTempDir dir;
  const std::string gif = dir.File("frames.gif");
  // Three 40 x 30 plasma frames; plasma content varies, but the file keeps three frames.
  RunOrThrow({"convert", "-size", "40x30", "plasma:", "plasma:", "plasma:", gif});
  const std::string bytes = ReadFileBytes(gif);
  const auto whole = ReadImageInfo(gif, 0);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->ImageCount, 3);

  // Cut inside the last frame: the frames before it still count and decode.
  const std::string lastCut = dir.File("last-cut.gif");
  // Dropping the last 100 bytes is meant to land inside the third frame's data, which leaves 2
  // complete frames.
  WriteFileBytes(lastCut, bytes.substr(0, bytes.size() - 100));
  const auto info = ReadImageInfo(lastCut, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ImageCount, 2);
  EXPECT_TRUE(DecodeImage(lastCut, 1));
  // Index 2 is now past the frame count, so decoding it gives nothing.
  EXPECT_FALSE(DecodeImage(lastCut, 2));

  // Cut inside the first frame: nothing is readable.
  const std::string firstCut = dir.File("first-cut.gif");
  WriteFileBytes(firstCut, bytes.substr(0, 900));
  // With no complete frame even the parameters are refused, not only the pixels.
  EXPECT_FALSE(ReadImageInfo(firstCut, 0));
  EXPECT_FALSE(DecodeImage(firstCut, 0));
}

TEST(GifReaderTest, HugeScreenWithTinyFramesIsRefusedBeforeDrawing) {
  // Found by fuzzing: about 100 bytes whose screen claims 18759 x 14406 pixels.
  const std::string bomb = (testing::TestDataDir() / "gif_huge_screen_tiny_frames.gif").string();
  // 18759 x 14406 is about 270 million pixels, so the file must be refused at the parameter stage
  // as well as at decoding.
  EXPECT_FALSE(ReadImageInfo(bomb, 0));
  EXPECT_FALSE(DecodeImage(bomb, 0));
}

}  // namespace
}  // namespace pagefold
