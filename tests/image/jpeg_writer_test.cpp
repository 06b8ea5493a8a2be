/*
 * Checks the JPEG writer by writing bitmaps into a scoped temporary folder and reading them back,
 * either as raw bytes or through the external djpeg decoder. The djpeg output is a PNM image,
 * which is compared with the source by size, component count and PSNR. A parameterised suite
 * covers grey, RGB and bilevel sources. Separate tests check the JFIF header and the frame marker,
 * that PSNR rises with quality, that out-of-range quality writes the same bytes as the nearest
 * limit, and that a libjpeg refusal surfaces as an ImageWriteError with no file left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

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

// The exit-code check is non-fatal, so a failing djpeg still reaches ReadPnm on the scratch path.
// Callers reuse one scratch name, so each decoding overwrites the last.
PnmImage DecodeWithDjpeg(const std::string& jpeg, const std::string& scratch) {
  const testing::CommandResult result = RunCommand({"djpeg", "-pnm", "-outfile", scratch, jpeg});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return testing::ReadPnm(scratch);
}

struct JpegCase {
  std::string name;
  std::function<Bitmap()> make;  // the image written
  int components;                // colour components djpeg must find
  double minimumPsnr;            // in dB, at quality 75
};

class JpegImage : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegImage, DecodesCloseToTheSourceWithItsComponents) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jpg");
  const Bitmap bitmap = GetParam().make();
  WriteJpeg(path, bitmap, {300, 300}, 75);

  const PnmImage decoded = DecodeWithDjpeg(path, dir.File("decoded.pnm"));
  EXPECT_EQ(decoded.width, WidthOf(bitmap));
  EXPECT_EQ(decoded.height, HeightOf(bitmap));
  // Fatal here, because with another component count the decoded samples and the source samples no
  // longer line up for the PSNR comparison.
  ASSERT_EQ(decoded.components, GetParam().components);
  EXPECT_GE(testing::Psnr(decoded.samples, SamplesOf(bitmap)), GetParam().minimumPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, JpegImage,
    ::testing::Values(JpegCase{"Grey", [] { return Bitmap{SmoothGrey()}; }, 1, 30},
                      JpegCase{"Rgb", [] { return Bitmap{SmoothRgb()}; }, 3, 30},
                      // Hard black-and-white edges ring more; widened to grey all the same.
                      JpegCase{"BilevelAsGrey", [] { return Bitmap{PatternBilevel(64, 48)}; }, 1,
                               25}),
    testing::ParamName());

TEST(JpegWriter, IsBaselineWithJfifDensityInDotsPerInch) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.jpg");
  WriteJpeg(path, SmoothRgb(), {300, 200}, 75);

  const std::string bytes = ReadFileBytes(path);
  // SOI, then the JFIF APP0 segment: length, "JFIF\0", version, units, X and Y density.
  ASSERT_GE(bytes.size(), 18u);
  // Bytes 0-3 are SOI (FF D8) and the APP0 marker (FF E0); bytes 4-5, the segment length, are not
  // checked.
  EXPECT_EQ(bytes.substr(0, 4), "\xFF\xD8\xFF\xE0");
  EXPECT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
  EXPECT_EQ(bytes[13], 1);  // dots per inch
  // Densities are big-endian 16-bit values, X before Y: 300 is 0x012C and 200 is 0x00C8, matching
  // the order of the pair passed to WriteJpeg.
  EXPECT_EQ(bytes.substr(14, 4), std::string("\x01\x2C\x00\xC8", 4));
  EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);  // SOF0: baseline DCT
  EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);  // no progressive frame
}

TEST(JpegWriter, HigherQualityGivesACloserImage) {
  const ScopedTempDir dir;
  const Bitmap bitmap = SmoothRgb(128, 96);
  // Starting at 0 means quality 10 only needs a positive PSNR; each later quality must beat the
  // one before it strictly.
  double previous = 0;
  for (int quality : {10, 50, 90}) {
    const std::string path = dir.File("q" + std::to_string(quality) + ".jpg");
    WriteJpeg(path, bitmap, {300, 300}, quality);
    const double psnr =
        testing::Psnr(DecodeWithDjpeg(path, dir.File("decoded.pnm")).samples, SamplesOf(bitmap));
    EXPECT_GT(psnr, previous) << "quality " << quality;
    previous = psnr;
  }
}

TEST(JpegWriter, ClampsQualityToTheRange) {
  const ScopedTempDir dir;
  const Bitmap bitmap = SmoothRgb();
  const auto bytesAt = [&](int quality, const std::string& name) {
    WriteJpeg(dir.File(name), bitmap, {300, 300}, quality);
    return ReadFileBytes(dir.File(name));
  };
  // Whole-file equality means a quality of 150 must produce exactly the bytes of 100, and -5
  // exactly those of 0.
  EXPECT_EQ(bytesAt(150, "above.jpg"), bytesAt(100, "top.jpg"));
  EXPECT_EQ(bytesAt(-5, "below.jpg"), bytesAt(0, "bottom.jpg"));
}

TEST(JpegWriter, LibjpegErrorsBecomeImageWriteErrors) {
  const ScopedTempDir dir;
  // Wider than JPEG's 65500-pixel limit: libjpeg itself refuses it.
  try {
    WriteJpeg(dir.File("wide.jpg"), GreyBitmap(70000, 1), {300, 300}, 75);
    FAIL() << "no error";
  } catch (const ImageWriteError& error) {
    EXPECT_THAT(error.what(), HasSubstr("JPEG"));
  }
  // The folder must be empty afterwards, so the failed write may not leave a partial wide.jpg
  // behind.
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

}  // namespace
}  // namespace pagefold
