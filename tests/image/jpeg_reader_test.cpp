#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A smooth colour picture as a binary PPM, which cjpeg and ImageMagick both read.
std::string ColourPpm() {
  std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ppm += static_cast<char>(x * 4);
      ppm += static_cast<char>(y * 5);
      ppm += static_cast<char>(255 - (x + y) * 2);
    }
  }
  return ppm;
}

// A JPEG made from the colour picture by `argv` ({"cjpeg", ...} or {"convert", ...}), which
// takes the PPM's path and the output path at its end.
std::string MakeJpeg(const ScopedTempDir& dir, std::vector<std::string> argv) {
  const std::string ppm = dir.File("picture.ppm");
  const std::string jpeg = dir.File("picture.jpg");
  WriteFileBytes(ppm, ColourPpm());
  if (argv[0] == "cjpeg") {
    argv.insert(argv.end(), {"-outfile", jpeg, ppm});
  } else {
    argv.insert(argv.begin() + 1, ppm);
    argv.push_back(jpeg);
  }
  RunOrThrow(argv);
  return jpeg;
}

using testing::BitmapKind;
using testing::kGreyBitmap;
using testing::kRgbBitmap;

struct LayoutCase {
  const char* name;
  std::vector<std::string> encoder;  // program and switches
  std::int32_t samples;              // reported SamplesPerPixel (BitsPerSample is 8)
  BitmapKind kind;
};

class JpegLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JpegLayoutTest, ReportsLayoutAndDecodesAsImageMagickDoes) {
  const LayoutCase& c = GetParam();
  ScopedTempDir dir;
  const std::string path = MakeJpeg(dir, c.encoder);
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Jpeg);
  EXPECT_EQ(info->Width, kWidth);
  EXPECT_EQ(info->Height, kHeight);
  EXPECT_EQ(info->BitsPerSample, 8);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  EXPECT_EQ(info->ImageCount, 1);

  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(testing::KindOf(image->bitmap), c.kind);
  EXPECT_GE(testing::PsnrAgainstMagick(path, 0, image->bitmap), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, JpegLayoutTest,
    ::testing::Values(LayoutCase{"Baseline", {"cjpeg"}, 3, kRgbBitmap},
                      LayoutCase{"Progressive", {"cjpeg", "-progressive"}, 3, kRgbBitmap},
                      LayoutCase{"Arithmetic", {"cjpeg", "-arithmetic"}, 3, kRgbBitmap},
                      LayoutCase{"Grey", {"cjpeg", "-grayscale"}, 1, kGreyBitmap},
                      // Written with an Adobe marker and inverted samples.
                      LayoutCase{"Cmyk", {"convert", "-colorspace", "CMYK"}, 4, kRgbBitmap}),
    testing::ParamName());

// The JFIF APP0 segment that cjpeg writes first: FF D8, FF E0, length, "JFIF\0", version,
// then units at byte 13 and the two densities (big-endian) at 14 and 16.
struct DensityCase {
  const char* name;
  int units;  // 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
  int xDensity;
  int yDensity;
  std::int32_t dpiX;
  std::int32_t dpiY;
};

class JpegDensityTest : public ::testing::TestWithParam<DensityCase> {};

TEST_P(JpegDensityTest, MapsJfifDensity) {
  const DensityCase& c = GetParam();
  ScopedTempDir dir;
  const std::string path = MakeJpeg(dir, {"cjpeg"});
  std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
  bytes[13] = static_cast<char>(c.units);
  bytes[14] = static_cast<char>(c.xDensity >> 8);
  bytes[15] = static_cast<char>(c.xDensity);
  bytes[16] = static_cast<char>(c.yDensity >> 8);
  bytes[17] = static_cast<char>(c.yDensity);
  WriteFileBytes(path, bytes);
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, c.dpiX);
  EXPECT_EQ(info->DpiY, c.dpiY);
}

INSTANTIATE_TEST_SUITE_P(Densities, JpegDensityTest,
                         ::testing::Values(DensityCase{"PerInch", 1, 300, 300, 300, 300},
                                           DensityCase{"NonSquare", 1, 200, 100, 200, 100},
                                           DensityCase{"PerCentimetre", 2, 118, 79, 300, 201},
                                           DensityCase{"AspectOnly", 0, 1, 1, 96, 96},
                                           DensityCase{"Zero", 1, 0, 0, 96, 96}),
                         testing::ParamName());

// Files without a JFIF density that record their resolution in EXIF.
struct ExifCase {
  const char* path;
  std::int32_t dpi;  // both axes
};

class JpegExifTest : public ::testing::TestWithParam<ExifCase> {};

TEST_P(JpegExifTest, ReadsExifResolution) {
  const auto info = ReadImageInfo(CorpusPath(GetParam().path), 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, GetParam().dpi);
  EXPECT_EQ(info->DpiY, GetParam().dpi);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, JpegExifTest,
    ::testing::Values(ExifCase{"pillow/jpeg/exif-200dpcm.jpg", 508},  // 200 per centimetre
                      ExifCase{"pillow/jpeg/exif_gps.jpg", 96},       // about 4.3e9: absurd
                      ExifCase{"pillow/jpeg/exif-dpi-zerodivision.jpg", 96}),
    testing::ParamPathName());

// Offset of the first byte after the start-of-scan header, where the entropy-coded data begins.
std::size_t ScanDataStart(const std::string& bytes) {
  const std::size_t sos = bytes.find("\xFF\xDA");
  const std::size_t length =
      (static_cast<std::uint8_t>(bytes[sos + 2]) << 8) | static_cast<std::uint8_t>(bytes[sos + 3]);
  return sos + 2 + length;
}

// The header reads, the compressed data does not: probing succeeds, decoding fails.
TEST(JpegReaderTest, HeaderWithUndecodableDataFailsDecode) {
  ScopedTempDir dir;
  const std::string bytes = ReadFileBytes(MakeJpeg(dir, {"cjpeg"}));
  const std::size_t data = ScanDataStart(bytes);

  const std::string cut = dir.File("cut.jpg");
  WriteFileBytes(cut, bytes.substr(0, data + 20));
  std::string scrambled = bytes;
  for (std::size_t i = data; i + 2 < scrambled.size(); i += 7) {
    scrambled[i] = '\xFF';  // marker prefixes inside the scan
    scrambled[i + 1] = '\xD0';
  }
  const std::string garbled = dir.File("garbled.jpg");
  WriteFileBytes(garbled, scrambled);
  // A few hundred bytes that declare 10000 x 10000 pixels: refused as soon as the data ends
  // rather than after decoding 100 million pixels of filler.
  std::string huge = bytes.substr(0, data + 20);
  const std::size_t frame = huge.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  huge.replace(frame + 5, 4, "\x27\x10\x27\x10");
  const std::string declaredHuge = dir.File("huge.jpg");
  WriteFileBytes(declaredHuge, huge);

  for (const std::string& path :
       {cut, garbled, declaredHuge, CorpusPath("pillow/jpeg/truncated_jpeg.jpg")}) {
    EXPECT_TRUE(ReadImageInfo(path, 0)) << path;
    EXPECT_FALSE(DecodeImage(path, 0)) << path;
  }
}

TEST(JpegReaderTest, TruncatedHeaderFailsCleanly) {
  ScopedTempDir dir;
  const std::string bytes = ReadFileBytes(MakeJpeg(dir, {"cjpeg"}));
  const std::string path = dir.File("header.jpg");
  WriteFileBytes(path, bytes.substr(0, 30));
  EXPECT_FALSE(ReadImageInfo(path, 0));
  EXPECT_FALSE(DecodeImage(path, 0));
}

}  // namespace
}  // namespace pagefold
