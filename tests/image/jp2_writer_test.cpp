#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/jp2_writer.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"
#include "util/run_control.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::NamesIn;
using testing::PatternBilevel;
using testing::PnmImage;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::SamplesOf;
using testing::ScopedTempDir;
using testing::SmoothGrey;
using testing::SmoothRgb;

PnmImage DecodeWithOpenJpeg(const std::string& jp2, const std::string& scratchFolder,
                            int components) {
  const std::string decoded = scratchFolder + (components == 3 ? "/decoded.ppm" : "/decoded.pgm");
  const testing::CommandResult result = RunCommand({"opj_decompress", "-i", jp2, "-o", decoded});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return testing::ReadPnm(decoded);
}

std::string DumpOf(const std::string& jp2) {
  const testing::CommandResult result = RunCommand({"opj_dump", "-i", jp2});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

// Gradients with pseudo-random grain: enough detail that the encoder must cut bits to meet a
// rate, so the size follows the rate.
RgbBitmap GrainyRgb(std::int32_t width, std::int32_t height) {
  RgbBitmap bitmap(width, height);
  std::uint32_t state = 1;
  for (std::int32_t y = 0; y < height; ++y) {
    auto row = bitmap.Row(y);
    for (std::int32_t i = 0; i < 3 * width; ++i) {
      state = state * 1103515245u + 12345u;
      row[i] = static_cast<std::uint8_t>((i / 3) * 200 / width + (state >> 16) % 40);
    }
  }
  return bitmap;
}

struct LosslessCase {
  std::string name;
  std::function<Bitmap()> make;  // the image written
  int components;                // components in the code stream
  std::string multiComponent;    // opj_dump's multiple-component transform field
};

class Jp2Lossless : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(Jp2Lossless, RateOneRoundTripsExactlyWithTheReversibleWavelet) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jp2");
  const Bitmap bitmap = GetParam().make();
  WriteJp2(path, bitmap, {300, 300}, 1.0);

  const std::string dump = DumpOf(path);
  EXPECT_THAT(dump, HasSubstr("x1=" + std::to_string(WidthOf(bitmap)) +
                              ", y1=" + std::to_string(HeightOf(bitmap))));
  EXPECT_THAT(dump, HasSubstr("numcomps=" + std::to_string(GetParam().components)));
  EXPECT_THAT(dump, HasSubstr("qmfbid=1"));  // 5/3 reversible
  EXPECT_THAT(dump, HasSubstr(GetParam().multiComponent));
  const PnmImage decoded = DecodeWithOpenJpeg(path, dir.Path().string(), GetParam().components);
  EXPECT_EQ(decoded.components, GetParam().components);
  EXPECT_EQ(decoded.samples, SamplesOf(bitmap));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Jp2Lossless,
    ::testing::Values(LosslessCase{"Grey", [] { return Bitmap{SmoothGrey()}; }, 1, "mct=0"},
                      LosslessCase{"Rgb", [] { return Bitmap{SmoothRgb()}; }, 3, "mct=1"},
                      LosslessCase{"BilevelAsGrey", [] { return Bitmap{PatternBilevel()}; }, 1,
                                   "mct=0"},
                      // Smaller than 32 pixels a side: fewer wavelet levels.
                      LosslessCase{"Tiny", [] { return Bitmap{SmoothRgb(3, 2)}; }, 3, "mct=1"}),
    testing::ParamName());

class Jp2Rate : public ::testing::TestWithParam<double> {};

TEST_P(Jp2Rate, FileSizeFollowsTheRate) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jp2");
  const RgbBitmap bitmap = GrainyRgb(256, 192);
  WriteJp2(path, bitmap, {300, 300}, GetParam());

  const double target = GetParam() * 256 * 192 * 3;
  const auto size = static_cast<double>(ReadFileBytes(path).size());
  EXPECT_GT(size, 0.9 * target);
  EXPECT_LT(size, 1.02 * target + 200);              // the JP2 boxes around the code stream
  EXPECT_THAT(DumpOf(path), HasSubstr("qmfbid=0"));  // 9/7 irreversible
}

INSTANTIATE_TEST_SUITE_P(Rates, Jp2Rate, ::testing::Values(0.02, 0.1, 0.25, 0.5));

// Larger than one 2048 x 2048 tile and no multiple of it, so the last tiles are partial.
constexpr std::int32_t kTiledWidth = 2500;
constexpr std::int32_t kTiledHeight = 1700;
// Frames above this many pixels are tiled: every frame here, in the tests of tiling.
constexpr std::int64_t kAlwaysTiled = 0;

TEST(Jp2Writer, APageLargerThanATileIsTiledAndRoundTripsLosslessly) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jp2");
  const RgbBitmap bitmap = GrainyRgb(kTiledWidth, kTiledHeight);
  WriteJp2(path, bitmap, {300, 300}, 1.0, kAlwaysTiled);

  const std::string dump = DumpOf(path);
  EXPECT_THAT(dump, HasSubstr("tdx=2048, tdy=1700"));
  EXPECT_THAT(dump, HasSubstr("tw=2, th=1"));
  const PnmImage decoded = DecodeWithOpenJpeg(path, dir.Path().string(), 3);
  EXPECT_EQ(decoded.width, kTiledWidth);
  EXPECT_EQ(decoded.height, kTiledHeight);
  EXPECT_EQ(decoded.samples, SamplesOf(bitmap));
}

// A run's progress moves forward through the tiles of a large page, and a stop asked for during
// the encoding ends it at the next tile without leaving a file behind.
TEST(Jp2Writer, ATiledPageReportsProgressAndStopsBetweenTiles) {
  const ScopedTempDir dir;
  const RgbBitmap bitmap = GrainyRgb(kTiledWidth, kTiledHeight);
  RunControl control;
  std::vector<double> reports;
  control.itemProgress = [&](double done) { reports.push_back(done); };
  {
    const ScopedRunControl scoped(control);
    WriteJp2(dir.File("whole.jp2"), bitmap, {300, 300}, 0.1, kAlwaysTiled);
  }
  ASSERT_GE(reports.size(), 3u);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_GT(reports.back(), 0.5);
  EXPECT_LE(reports.back(), 1.0);

  control.itemProgress = [&](double) { control.stopRequested = true; };
  const ScopedRunControl scoped(control);
  EXPECT_THROW(WriteJp2(dir.File("stopped.jp2"), bitmap, {300, 300}, 0.1, kAlwaysTiled),
               RunStopped);
  EXPECT_FALSE(std::filesystem::exists(dir.File("stopped.jp2")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Tiles of one quality meet the rate for the whole page.
struct TiledRateCase {
  std::string name;
  std::int32_t width;
  std::int32_t height;
  bool blankRightHalf;  // the right-hand tiles need few bytes, and the grain gets them
  double rate;
  double minimumPsnr;  // about 0.5 dB under what the page gets encoded as one tile
};

class Jp2TiledRate : public ::testing::TestWithParam<TiledRateCase> {};

TEST_P(Jp2TiledRate, MeetsTheRateWithinThreePercentAndStaysClose) {
  const TiledRateCase& page = GetParam();
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jp2");
  RgbBitmap bitmap = GrainyRgb(page.width, page.height);
  if (page.blankRightHalf) {
    for (std::int32_t y = 0; y < page.height; ++y) {
      std::fill(bitmap.Row(y).begin() + 3 * page.width / 2, bitmap.Row(y).end(), 255);
    }
  }
  WriteJp2(path, bitmap, {300, 300}, page.rate, kAlwaysTiled);

  const double target = page.rate * page.width * page.height * 3;
  const auto size = static_cast<double>(ReadFileBytes(path).size());
  EXPECT_GT(size, 0.97 * target);
  EXPECT_LT(size, 1.03 * target);
  EXPECT_GE(
      testing::Psnr(DecodeWithOpenJpeg(path, dir.Path().string(), 3).samples, SamplesOf(bitmap)),
      page.minimumPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Jp2TiledRate,
    ::testing::Values(TiledRateCase{"HalfBlank", kTiledWidth, kTiledHeight, true, 0.1, 35.0},
                      TiledRateCase{"HalfBlankHighRate", kTiledWidth, kTiledHeight, true, 0.25,
                                    48.4},
                      // Grain makes the size jump with a fraction of a dB of quality.
                      TiledRateCase{"Grainy", kTiledWidth, kTiledHeight, false, 0.02, 26.6},
                      // Eight tiles in a strip: the quality is estimated from every other tile.
                      TiledRateCase{"GrainyStrip", 7 * 2048 + 100, 16, false, 0.02, 26.5}),
    testing::ParamName());

TEST(Jp2Writer, APageUpToTheTilingSizeIsEncodedAsOneTile) {
  // Two tiles wide if it were tiled.
  const RgbBitmap bitmap = GrainyRgb(2100, 300);
  const ScopedTempDir dir;
  WriteJp2(dir.File("default.jp2"), bitmap, {300, 300}, 0.1);
  WriteJp2(dir.File("whole.jp2"), bitmap, {300, 300}, 0.1,
           std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ReadFileBytes(dir.File("default.jp2")), ReadFileBytes(dir.File("whole.jp2")));
  EXPECT_THAT(DumpOf(dir.File("whole.jp2")), HasSubstr("tw=1, th=1"));
}

TEST(Jp2Writer, LossyRatesKeepASmoothImageClose) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jp2");
  const Bitmap bitmap = SmoothRgb(256, 192);
  // The default colour factor 15 gives the rate 0.015, one part in about 67.
  WriteJp2(path, bitmap, {300, 300}, 0.015);
  EXPECT_GE(
      testing::Psnr(DecodeWithOpenJpeg(path, dir.Path().string(), 3).samples, SamplesOf(bitmap)),
      30);
}

TEST(Jp2Writer, RecordsTheCaptureResolutionInDotsPerInch) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jp2");
  WriteJp2(path, SmoothGrey(), {300, 200}, 0.1);

  // resc (ISO/IEC 15444-1 I.5.3.7): vertical N, D, horizontal N, D, vertical E, horizontal E;
  // N / D * 10^E grid points per metre, here 200 / 254 * 10^4 and 300 / 254 * 10^4.
  const std::string bytes = ReadFileBytes(path);
  const std::size_t at = bytes.find("resc");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.substr(at + 4, 10), std::string("\x00\xC8\x00\xFE\x01\x2C\x00\xFE\x04\x04", 10));
  EXPECT_LT(at, bytes.find("jp2c"));  // inside the header box, before the code stream
}

TEST(Jp2Writer, RefusesRatesThatAreNotPositive) {
  const ScopedTempDir dir;
  for (double rate : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(WriteJp2(dir.File("page.jp2"), SmoothGrey(), {300, 300}, rate), ImageWriteError)
        << rate;
  }
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

}  // namespace
}  // namespace pagefold
