#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_errors.h"
#include "image/image_limits.h"
#include "image/image_probe.h"
#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/error_message.h"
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

// Where each marker segment of a JPEG file begins, with a scan's entropy-coded data counted
// as part of its segment; the last entry is the end-of-image marker.
std::vector<std::size_t> SegmentStarts(const std::string& bytes) {
  std::vector<std::size_t> starts;
  std::size_t at = 2;  // after the start-of-image marker
  while (at + 2 <= bytes.size()) {
    starts.push_back(at);
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xD9) {
      break;
    }
    at += 2 + ((static_cast<std::uint8_t>(bytes[at + 2]) << 8) |
               static_cast<std::uint8_t>(bytes[at + 3]));
    if (marker == 0xDA) {
      // The data ends at the first marker that is neither a stuffed zero nor a restart marker.
      while (at + 1 < bytes.size() && !(bytes[at] == '\xFF' && bytes[at + 1] != '\0' &&
                                        !(static_cast<std::uint8_t>(bytes[at + 1]) >= 0xD0 &&
                                          static_cast<std::uint8_t>(bytes[at + 1]) <= 0xD7))) {
        ++at;
      }
    }
  }
  return starts;
}

// The file with its last scan (the scan header with the tables written just before it, and the
// scan's data) repeated until the file holds `scans` scans. Decoders take a repeated scan of a
// progressive file as new values for the same coefficients.
std::string WithLastScanRepeated(const std::string& bytes, int scans) {
  const std::vector<std::size_t> starts = SegmentStarts(bytes);
  std::size_t last = starts.size() - 2;  // the last scan, before the end-of-image marker
  const auto markerAt = [&](std::size_t i) {
    return static_cast<std::uint8_t>(bytes[starts[i] + 1]);
  };
  EXPECT_EQ(markerAt(last), 0xDA);
  int present = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    present += markerAt(i) == 0xDA ? 1 : 0;
  }
  std::size_t first = last;
  while (markerAt(first - 1) == 0xC4 || markerAt(first - 1) == 0xCC) {  // DHT, DAC
    --first;
  }
  const std::string scan = bytes.substr(starts[first], starts.back() - starts[first]);
  std::string repeated = bytes.substr(0, starts.back());
  for (int i = present; i < scans; ++i) {
    repeated += scan;
  }
  return repeated + bytes.substr(starts.back());
}

struct ScanWorkCase {
  const char* name;
  std::vector<std::string> switches;  // of cjpeg
  const char* script;                 // cjpeg's scan script
  int scans;                          // in the file, the last scan of the script repeated
  const char* refusal;                // the start of the reason, or "" when the file decodes
};

class JpegScanWorkTest : public ::testing::TestWithParam<ScanWorkCase> {};

// Scans that go over the picture more often than any encoder makes them are refused before they
// are decoded, whatever few bytes they take; so are more scans than any encoder writes.
TEST_P(JpegScanWorkTest, ScansBeyondTheLimitsAreRefused) {
  const ScanWorkCase& c = GetParam();
  ScopedTempDir dir;
  const std::string ppm = dir.File("white.ppm");
  WriteFileBytes(ppm, "P6\n64 64\n255\n" + std::string(64 * 64 * 3, '\xFF'));
  const std::string script = dir.File("scans.txt");
  WriteFileBytes(script, c.script);
  std::vector<std::string> argv{"cjpeg", "-scans", script, "-outfile", dir.File("made.jpg")};
  argv.insert(argv.begin() + 1, c.switches.begin(), c.switches.end());
  argv.push_back(ppm);
  RunOrThrow(argv);
  const std::string path = dir.File("scans.jpg");
  WriteFileBytes(path, WithLastScanRepeated(ReadFileBytes(dir.File("made.jpg")), c.scans));

  ASSERT_TRUE(ReadImageInfo(path, 0));  // the header alone asks for no work
  const std::string message = testing::MessageOf([&] { ProbeImage(path, 0); });
  if (*c.refusal == '\0') {
    EXPECT_EQ(message, "(no error)");
    const DecodedImage image = DecodeImageOrRaise(path, 0);
    const std::vector<std::uint8_t> samples = testing::RgbSamplesOf(image.bitmap);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 255);
    return;
  }
  EXPECT_EQ(message.rfind("图像加载失败!" + path + " " + c.refusal, 0), 0u) << message;
  try {
    DecodeImageOrRaise(path, 0);
    ADD_FAILURE() << "decoded";
  } catch (const ImageLimitError& error) {
    EXPECT_EQ(std::string(error.what()).rfind(c.refusal, 0), 0u) << error.what();
  }
}

constexpr const char* kGreyScans = "0: 0 0 0 0;\n0: 1 63 0 0;\n";
// Luma sampled 4 x 4 times as densely as chroma: a chroma scan goes over 1/18 of the blocks.
constexpr const char* kColourScans =
    "0: 0 0 0 0;\n1: 0 0 0 0;\n2: 0 0 0 0;\n0: 1 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n";
const std::vector<std::string> kArithmeticGrey = {"-grayscale", "-arithmetic"};
const std::vector<std::string> kHuffmanGrey = {"-grayscale", "-optimize"};
const std::vector<std::string> kSubsampled = {"-arithmetic", "-sample", "4x4,1x1,1x1"};

INSTANTIATE_TEST_SUITE_P(
    Scans, JpegScanWorkTest,
    ::testing::Values(
        ScanWorkCase{"ArithmeticAtThePassLimit", kArithmeticGrey, kGreyScans, kMaxJpegScanPasses,
                     ""},
        ScanWorkCase{"ArithmeticBeyondThePassLimit", kArithmeticGrey, kGreyScans,
                     kMaxJpegScanPasses + 1, "JPEG解码工作量超出限制:各次扫描合计多于全图32遍"},
        ScanWorkCase{"HuffmanAtThePassLimit", kHuffmanGrey, kGreyScans, kMaxJpegScanPasses, ""},
        ScanWorkCase{"HuffmanBeyondThePassLimit", kHuffmanGrey, kGreyScans, kMaxJpegScanPasses + 1,
                     "JPEG解码工作量超出限制:各次扫描合计多于全图32遍"},
        ScanWorkCase{"SmallScansAtTheScanLimit", kSubsampled, kColourScans, kMaxJpegScans, ""},
        ScanWorkCase{"SmallScansBeyondTheScanLimit", kSubsampled, kColourScans, kMaxJpegScans + 1,
                     "JPEG解码工作量超出限制:扫描多于500个"}),
    testing::ParamName());

// Tens of thousands of empty APP1 segments before an EXIF one: each is passed over, and the
// resolution is still read from the EXIF segment after them.
TEST(JpegReaderTest, ManyApp1SegmentsArePassedOver) {
  ScopedTempDir dir;
  const std::string bytes = ReadFileBytes(CorpusPath("pillow/jpeg/exif-200dpcm.jpg"));
  std::string flooded = bytes.substr(0, 2);
  for (int i = 0; i < 50'000; ++i) {
    flooded += std::string("\xFF\xE1\x00\x02", 4);
    flooded += std::string("\xFF\xE1\x00\x06http", 8);  // not EXIF
  }
  const std::string path = dir.File("flooded.jpg");
  WriteFileBytes(path, flooded + bytes.substr(2));
  const DecodedImage image = DecodeImageOrRaise(path, 0);
  EXPECT_EQ(image.info.DpiX, 508);
  EXPECT_EQ(image.info.DpiY, 508);
  EXPECT_EQ(
      testing::SamplesOf(image.bitmap),
      testing::SamplesOf(DecodeImageOrRaise(CorpusPath("pillow/jpeg/exif-200dpcm.jpg"), 0).bitmap));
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
