/*
 * Tests that JPEG 2000 files, both JP2-wrapped and bare J2K code streams, are read through
 * ReadImageInfo and DecodeImage. Pictures are built from a sample formula as Netpbm files, encoded
 * by opj_compress into a scratch directory, and decoded results are compared sample by sample
 * against that formula. Corpus files are instead compared by PSNR with opj_decompress's output.
 * The resolution tests splice 'res ' boxes into the 'jp2h' header of a freshly compressed file,
 * and the truncation test cuts files at two lengths to separate header failures from decoding
 * failures.
 */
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

// At least 32 pixels each way: opj_compress's default of six resolution levels needs them.
constexpr int kWidth = 64;
constexpr int kHeight = 40;

// Samples of a smooth picture; channel c of pixel (x, y).
int Sample(int x, int y, int c) {
  // The % 256 keeps every sample a byte, and the c * 80 term makes channels differ; e.g. x=10,
  // y=5, c=1 gives (60 + 15 + 80) % 256 = 155.
  return (x * 6 + y * 3 + c * 80) % 256;
}

// A binary PGM (one channel) or PPM (three); 16-bit PGM samples are big-endian.
std::string Netpbm(int channels, bool sixteenBit) {
  // P5 is binary greymap and P6 binary pixmap, so the channel count picks the magic number.
  std::string header = channels == 1 ? "P5\n" : "P6\n";
  // For one 8-bit channel the header is "P5\n64 40\n255\n"; the maxval 65535 makes readers take
  // two bytes per sample.
  std::string file = header + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n" +
                     (sixteenBit ? "65535\n" : "255\n");
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int value = Sample(x, y, c);
        if (sixteenBit) {
          file += static_cast<char>(value);  // high byte: the 8-bit value
          file += static_cast<char>(value);  // low byte: the same, so value * 257
        } else {
          file += static_cast<char>(value);
        }
      }
    }
  }
  return file;
}

// opj_compress's output for the picture; lossless unless `rate` switches are given.
std::string Compress(const ScopedTempDir& dir, int channels, bool sixteenBit,
                     const std::string& name, const std::vector<std::string>& options = {}) {
  // opj_compress chooses its input reader from the extension, so the name must follow the channel
  // count.
  const std::string source = dir.File(channels == 1 ? "picture.pgm" : "picture.ppm");
  WriteFileBytes(source, Netpbm(channels, sixteenBit));
  const std::string out = dir.File(name);
  // The output name's extension (.jp2 or .j2k) decides whether opj_compress writes a JP2 wrapper
  // or a bare code stream.
  std::vector<std::string> argv{"opj_compress", "-i", source, "-o", out};
  argv.insert(argv.end(), options.begin(), options.end());
  RunOrThrow(argv);
  return out;
}

TEST(Jp2ReaderTest, LosslessFilesDecodeExactly) {
  ScopedTempDir dir;
  // The same grey picture is encoded once wrapped and once bare; the reported format must follow
  // the extension.
  for (const char* name : {"grey.jp2", "grey.j2k"}) {
    const std::string path = Compress(dir, 1, false, name);
    const auto image = DecodeImage(path, 0);
    ASSERT_TRUE(image) << name;
    EXPECT_EQ(image->info.Format,
              std::string(name).ends_with("jp2") ? ImageFormat::Jp2 : ImageFormat::J2k);
    ASSERT_TRUE(std::holds_alternative<GreyBitmap>(image->bitmap));
    const auto& grey = std::get<GreyBitmap>(image->bitmap);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Default opj_compress settings are lossless, so exact equality is required rather than a
        // PSNR bound.
        ASSERT_EQ(grey.Row(y)[x], Sample(x, y, 0)) << name << " " << x << "," << y;
      }
    }
  }
  const std::string colour = Compress(dir, 3, false, "colour.jp2");
  const auto image = DecodeImage(colour, 0);
  ASSERT_TRUE(image);
  ASSERT_TRUE(std::holds_alternative<RgbBitmap>(image->bitmap));
  const auto& rgb = std::get<RgbBitmap>(image->bitmap);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        // RGB rows are interleaved, so channel c of pixel x sits at byte 3 * x + c.
        ASSERT_EQ(rgb.Row(y)[3 * x + c], Sample(x, y, c)) << x << "," << y << "," << c;
      }
    }
  }
}

TEST(Jp2ReaderTest, SixteenBitSamplesScaleToEightBits) {
  ScopedTempDir dir;
  const std::string path = Compress(dir, 1, true, "deep.jp2");
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  // The info reports the stored 16-bit precision even though the decoded bitmap holds 8-bit
  // samples.
  EXPECT_EQ(info->BitsPerSample, 16);
  EXPECT_EQ(info->SamplesPerPixel, 1);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  const auto& grey = std::get<GreyBitmap>(image->bitmap);
  // Worked number: Sample(7, 5, 0) = 42 + 15 = 57, stored as 57 * 257 = 14649, and decoding must
  // give 57 again.
  EXPECT_EQ(grey.Row(5)[7], Sample(7, 5, 0));  // value * 257 scales back to value
}

using testing::BitmapKind;
using testing::kGreyBitmap;
using testing::kRgbBitmap;

struct LayoutCase {
  const char* path;      // in the corpus
  std::int32_t bits;     // reported BitsPerSample: the precision
  std::int32_t samples;  // reported SamplesPerPixel: the components
  BitmapKind kind;       // bitmap that decoding gives
  double minimumPsnr;    // against OpenJPEG's own tool (alpha drawn over white); 0: not compared
};

// opj_decompress's decoding as PNG, flattened on white by ImageMagick, as 8-bit RGB bytes.
// (ImageMagick's own JPEG 2000 reader misreads some of these files.)
std::vector<std::uint8_t> ReferenceRgb(const std::string& path) {
  ScopedTempDir dir;
  const std::string png = dir.File("reference.png");
  RunOrThrow({"opj_decompress", "-i", path, "-o", png});
  // The reference is always RGB bytes, so the layout test compares it with RgbSamplesOf even for
  // grey bitmaps.
  return testing::MagickRgb(png, 0);
}

class Jp2LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Jp2LayoutTest, ReportsLayoutAndDecodesAsOpenJpegToolDoes) {
  const LayoutCase& c = GetParam();
  const std::string path = CorpusPath(c.path);
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(testing::KindOf(image->bitmap), c.kind);
  // Cases with zero skip the comparison, since the subsampled files decode to dimensions that
  // differ from the tool's output.
  if (c.minimumPsnr > 0) {
    EXPECT_GE(testing::Psnr(ReferenceRgb(path), testing::RgbSamplesOf(image->bitmap)),
              c.minimumPsnr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, Jp2LayoutTest,
    ::testing::Values(
        // Subsampled 13:1 across, which the tool leaves unstretched (see the test below).
        LayoutCase{"pillow/jpeg2000/00r0_gray_l.jp2", 8, 1, kGreyBitmap, 0},
        LayoutCase{"pillow/jpeg2000/00r1_graya_la.jp2", 8, 2, kGreyBitmap, 0},
        LayoutCase{"pillow/jpeg2000/16bit.cropped.jp2", 16, 1, kGreyBitmap, 40},
        LayoutCase{"pillow/jpeg2000/9bit.j2k", 9, 1, kGreyBitmap, 40},
        LayoutCase{"pillow/jpeg2000/test-card-lossless.jp2", 8, 3, kRgbBitmap, 50},
        LayoutCase{"pillow/jpeg2000/test-card-lossy-tiled.jp2", 8, 3, kRgbBitmap, 50},
        LayoutCase{"pillow/jpeg2000/rgb_trns_ycbc.jp2", 8, 4, kRgbBitmap, 40}),
    testing::ParamPathName());

// A component sampled every 13th column covers the image grid: column x shows sample x / 13.
TEST(Jp2ReaderTest, SubsampledComponentIsStretched) {
  const std::string path = CorpusPath("pillow/jpeg2000/00r0_gray_l.jp2");
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  const auto& grey = std::get<GreyBitmap>(image->bitmap);
  // 76 columns at one sample per 13 need 6 samples, since 75 / 13 = 5.
  ASSERT_EQ(grey.Width(), 76);
  const std::vector<std::uint8_t> samples = ReferenceRgb(path);  // 6 x 13 samples, as RGB
  ASSERT_EQ(samples.size(), std::size_t{6 * 13 * 3});
  for (int y = 0; y < grey.Height(); ++y) {
    for (int x = 0; x < grey.Width(); ++x) {
      // Example: x = 27 in row y reads sample 27 / 13 = 2, at byte 3 * (6y + 2), the red of the
      // reference pixel.
      ASSERT_EQ(grey.Row(y)[x], samples[3 * (y * 6 + x / 13)]) << x << "," << y;
    }
  }
}

// Emits the low `bytes` bytes of value, most significant first; e.g. (300, 2) gives 0x01 0x2C.
std::string BigEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) {
    out += static_cast<char>(value >> (8 * i));
  }
  return out;
}

std::string Box(const std::string& type, const std::string& content) {
  // The box length counts its own 8-byte header (length and type) as well as the content.
  return BigEndian(static_cast<std::uint32_t>(8 + content.size()), 4) + type + content;
}

// A 'resc' or 'resd' box: vertical and horizontal grid points per metre as N / D * 10^E.
struct GridResolution {
  std::uint16_t numerator;
  std::uint16_t denominator;
  std::int8_t exponent;
};

std::string ResolutionBox(const std::string& type, GridResolution vertical,
                          GridResolution horizontal) {
  // Payload is 10 bytes: vertical N and D, horizontal N and D, then the vertical and horizontal
  // exponents.
  return Box(type, BigEndian(vertical.numerator, 2) + BigEndian(vertical.denominator, 2) +
                       BigEndian(horizontal.numerator, 2) + BigEndian(horizontal.denominator, 2) +
                       static_cast<char>(vertical.exponent) +
                       static_cast<char>(horizontal.exponent));
}

// The JP2 file with `boxes` appended inside its header superbox 'jp2h'.
std::string WithHeaderBoxes(std::string file, const std::string& boxes) {
  std::size_t at = 0;
  // Steps over top-level boxes by their 32-bit big-endian lengths until 'jp2h' is found.
  while (at + 8 <= file.size()) {
    const auto length = static_cast<std::uint32_t>((static_cast<std::uint8_t>(file[at]) << 24) |
                                                   (static_cast<std::uint8_t>(file[at + 1]) << 16) |
                                                   (static_cast<std::uint8_t>(file[at + 2]) << 8) |
                                                   static_cast<std::uint8_t>(file[at + 3]));
    if (file.compare(at + 4, 4, "jp2h") == 0) {
      // Inserting at the end of 'jp2h' makes the new boxes its last children; the old length
      // locates that end, so the length is rewritten only afterwards.
      file.insert(at + length, boxes);
      file.replace(at, 4, BigEndian(static_cast<std::uint32_t>(length + boxes.size()), 4));
      return file;
    }
    at += length;
  }
  // Without a 'jp2h' box the test fails and the file comes back unchanged.
  ADD_FAILURE() << "no header box";
  return file;
}

// 11811 points per metre times 0.0254 is 299.9994, which must report as 300.
constexpr GridResolution k300 = {11811, 1, 0};   // 299.99 dpi
constexpr GridResolution k600 = {23622, 1, 0};   // 599.99 dpi
constexpr GridResolution k200 = {7874, 1, 0};    // 199.99 dpi
// 5906 / 100 * 10^2 = 5906 per metre, about 150.01 dpi, exercising the exponent.
constexpr GridResolution k150 = {5906, 100, 2};  // 150.01 dpi, with an exponent
constexpr GridResolution kZero = {0, 1, 0};

struct ResolutionCase {
  const char* name;
  std::string boxes;  // inside the 'res ' superbox; empty: no 'res ' box at all
  std::int32_t dpiX;
  std::int32_t dpiY;
};

class Jp2ResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(Jp2ResolutionTest, ReadsResolutionBoxes) {
  const ResolutionCase& c = GetParam();
  ScopedTempDir dir;
  const std::string path = Compress(dir, 1, false, "resolution.jp2");
  // An empty case leaves opj_compress's file as written, which carries no resolution and must
  // report the 96 default.
  if (!c.boxes.empty()) {
    WriteFileBytes(path, WithHeaderBoxes(ReadFileBytes(path), Box("res ", c.boxes)));
  }
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, c.dpiX);
  EXPECT_EQ(info->DpiY, c.dpiY);
  // The spliced boxes must not stop the image from decoding.
  EXPECT_TRUE(DecodeImage(path, 0));
}

// Capture resolution wins over display regardless of box order; a zero capture falls back to
// display, and zero alone falls back to 96.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Jp2ResolutionTest,
    ::testing::Values(
        ResolutionCase{"None", "", 96, 96},
        ResolutionCase{"Capture", ResolutionBox("resc", k300, k300), 300, 300},
        ResolutionCase{"Display", ResolutionBox("resd", k200, k200), 200, 200},
        ResolutionCase{"CaptureBeforeDisplay",
                       ResolutionBox("resd", k200, k200) + ResolutionBox("resc", k300, k300), 300,
                       300},
        ResolutionCase{"ZeroCaptureFallsBackToDisplay",
                       ResolutionBox("resc", kZero, kZero) + ResolutionBox("resd", k150, k150), 150,
                       150},
        ResolutionCase{"VerticalFirst", ResolutionBox("resc", k300, k600), 600, 300},
        ResolutionCase{"ZeroOnly", ResolutionBox("resc", kZero, kZero), 96, 96}),
    testing::ParamName());

TEST(Jp2ReaderTest, CorpusResolutions) {
  const auto card = ReadImageInfo(CorpusPath("pillow/jpeg2000/test-card-lossless.jp2"), 0);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->DpiX, 72);
  const auto zero = ReadImageInfo(CorpusPath("pillow/jpeg2000/zero_dpi.jp2"), 0);
  ASSERT_TRUE(zero);
  // A file recording zero resolution falls back to 96 on both axes.
  EXPECT_EQ(zero->DpiX, 96);
  EXPECT_EQ(zero->DpiY, 96);
}

TEST(Jp2ReaderTest, TruncatedCodeStreamFailsDecode) {
  ScopedTempDir dir;
  const std::string bytes = ReadFileBytes(Compress(dir, 3, false, "whole.jp2"));
  const std::string cut = dir.File("cut.jp2");
  // Two thirds of the file keeps the header and part of the code stream, so the info reads but
  // decoding fails.
  WriteFileBytes(cut, bytes.substr(0, bytes.size() * 2 / 3));
  EXPECT_TRUE(ReadImageInfo(cut, 0));
  EXPECT_FALSE(DecodeImage(cut, 0));
  const std::string header = dir.File("header.jp2");
  // Forty bytes hold too little of the header for even the info to be read.
  WriteFileBytes(header, bytes.substr(0, 40));
  EXPECT_FALSE(ReadImageInfo(header, 0));
  EXPECT_FALSE(DecodeImage(header, 0));
}

}  // namespace
}  // namespace pagefold
