/*
 * Exercises the image probe and classification functions on real files made on the fly with
 * ImageMagick's convert, each test in its own temporary folder. Probe tests build TIFF, BMP, GIF,
 * JPEG and PNG files, some copied under misleading extensions, and check either the returned
 * ImageInfo fields or the exact error message that MessageOf catches. ClassifyTiffForOcr is
 * checked on generated TIFFs and on a PNG. A parameterised table pins how bits per sample and
 * samples per pixel map to an ImageClass and to a pixel-format label.
 */
#include "image/image_probe.h"

#include <gtest/gtest.h>

#include "engine/image_class.h"
#include "ocr/helper_runner.h"
#include "support/error_message.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Makes an image with ImageMagick; `arguments` are everything between "convert" and the output.
void Make(const std::vector<std::string>& arguments, const std::string& out) {
  // Builds "convert <arguments> <out>"; the output path goes last because convert writes what it
  // has read to its final argument.
  std::vector<std::string> argv = {"convert"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(out);
  const auto result = RunCommand(argv);
  // ASSERT in a void helper ends only the helper, not the calling test; the tool's output is
  // printed on failure.
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

class ProbeTest : public ::testing::Test {
 protected:
  // The fixture is constructed anew for each test, so every test gets a fresh folder.
  ScopedTempDir dir_;
};

TEST_F(ProbeTest, ThreePageTiffProbesEachPageAndRefusesAFourth) {
  const std::string tiff = dir_.File("three.tif");
  // Three frames of 40x30, 20x10 and 8x8, all at 200 pixels per inch, so only the width tells the
  // pages apart, as checked for index 1.
  Make({"-size", "40x30", "xc:white", "-size", "20x10", "xc:black", "-size", "8x8", "xc:gray",
        "-units", "PixelsPerInch", "-density", "200"},
       tiff);
  for (int index = 0; index < 3; ++index) {
    const ImageInfo info = ProbeImage(tiff, index);
    EXPECT_EQ(info.Format, ImageFormat::Tiff);
    EXPECT_EQ(info.ImageCount, 3);
    EXPECT_EQ(info.ImageIndex, index);
    EXPECT_EQ(info.DpiX, 200);
  }
  EXPECT_EQ(ProbeImage(tiff, 1).Width, 20);
  // Index 3 is one past the last page; the message carries the path and the TIFF reader's own
  // reason.
  EXPECT_EQ(MessageOf([&] { ProbeImage(tiff, 3); }),
            "图像信息获取失败!" + tiff + " TIFF has no page 3");
  // A negative index is refused, with its value in the message.
  EXPECT_EQ(MessageOf([&] { ProbeImage(tiff, -1); }), "序号不能为负数!-1");
}

TEST_F(ProbeTest, TiffWithoutResolutionReports96Dpi) {
  const std::string tiff = dir_.File("nores.tif");
  // +set density drops the resolution and Undefined units leave no unit, so the probe falls back
  // to 96 dpi on both axes.
  Make({"-size", "10x10", "xc:white", "+set", "density", "-units", "Undefined"}, tiff);
  const ImageInfo info = ProbeImage(tiff, 0);
  EXPECT_EQ(info.DpiX, 96);
  EXPECT_EQ(info.DpiY, 96);
}

TEST_F(ProbeTest, FormatIsRecognisedByContentAndExtension) {
  const std::string gif = dir_.File("g.gif");
  // GIF content is refused under a .tif name as well as a .dat one, so the type is taken from the
  // bytes, not the extension.
  Make({"-size", "10x10", "xc:red"}, gif);
  const std::string gifAsTif = dir_.File("gif.tif");
  const std::string gifAsDat = dir_.File("gif.dat");
  std::filesystem::copy_file(gif, gifAsTif);
  std::filesystem::copy_file(gif, gifAsDat);
  EXPECT_EQ(MessageOf([&] { ProbeImage(gifAsTif, 0); }), "未知的图像类型!" + gifAsTif);
  EXPECT_EQ(MessageOf([&] { ProbeImage(gifAsDat, 0); }), "未知的图像类型!" + gifAsDat);

  const std::string jpegAsPng = dir_.File("j.png");
  // A JPEG renamed .png and a PNG renamed .dat are both reported by their content.
  Make({"-size", "10x10", "xc:blue"}, dir_.File("j.jpg"));
  std::filesystem::copy_file(dir_.File("j.jpg"), jpegAsPng);
  EXPECT_EQ(ProbeImage(jpegAsPng, 0).Format, ImageFormat::Jpeg);

  const std::string pngAsDat = dir_.File("p.dat");
  Make({"-size", "10x10", "xc:blue"}, dir_.File("p.png"));
  std::filesystem::copy_file(dir_.File("p.png"), pngAsDat);
  EXPECT_EQ(ProbeImage(pngAsDat, 0).Format, ImageFormat::Png);
}

TEST_F(ProbeTest, SingleImageFormatsIgnoreTheIndexButNotItsRange) {
  const std::string bmp = dir_.File("one.bmp");
  Make({"-size", "10x10", "xc:white"}, bmp);
  // A BMP holds one image, so index 1 is refused and the message gives 0 as the highest index.
  EXPECT_EQ(MessageOf([&] { ProbeImage(bmp, 1); }), "序号不能超过!0");
}

TEST_F(ProbeTest, JpegWithBrokenDataFailsToLoad) {
  const std::string good = dir_.File("good.jpg");
  // plasma: gives noisy content, so the compressed scan data is long enough that a third of the
  // file still holds the whole header.
  Make({"-size", "64x64", "plasma:", "-quality", "90"}, good);
  std::string bytes = testing::ReadFileBytes(good);
  bytes.resize(bytes.size() / 3);  // the header survives, the scan data does not
  const std::string broken = dir_.File("broken.jpg");
  WriteFileBytes(broken, bytes);
  EXPECT_EQ(MessageOf([&] { ProbeImage(broken, 0); }),
            "图像加载失败!" + broken + " damaged JPEG data: Premature end of JPEG file");
}

TEST_F(ProbeTest, MissingFile) {
  const std::string missing = dir_.File("missing.tif");
  // The probe and the file check report a missing file with the same message.
  EXPECT_EQ(MessageOf([&] { ProbeImage(missing, 0); }), "文件不存在!" + missing);
  EXPECT_EQ(MessageOf([&] { CheckImageFile(missing); }), "文件不存在!" + missing);
}

TEST_F(ProbeTest, CheckImageFileCountsOrExplains) {
  const std::string tiff = dir_.File("two.tif");
  // Two 5x5 frames; CheckImageFile returns the frame count.
  Make({"-size", "5x5", "xc:white", "xc:black"}, tiff);
  EXPECT_EQ(CheckImageFile(tiff), 2);

  const std::string text = dir_.File("text.bmp");
  WriteFileBytes(text, "this is not an image");
  // For a file that fails to probe, the probe's own message is wrapped and then followed by CRLF
  // and the path again.
  EXPECT_EQ(MessageOf([&] { CheckImageFile(text); }),
            "文件不是合法的图像文件!未知的图像类型!" + text + "\r\n" + text);
}

TEST_F(ProbeTest, ClassifyTiffForOcr) {
  const std::string bilevel = dir_.File("bw.tif");
  const std::string rgb = dir_.File("rgb.tif");
  const std::string grey = dir_.File("grey.tif");
  const std::string png = dir_.File("rgb.png");
  Make({"-size", "16x16", "xc:white", "-type", "Bilevel", "-depth", "1"}, bilevel);
  Make({"-size", "16x16", "plasma:", "-type", "TrueColor", "-depth", "8"}, rgb);
  Make({"-size", "16x16", "gradient:", "-type", "Grayscale", "-depth", "8"}, grey);
  Make({"-size", "16x16", "plasma:"}, png);
  // A missing file gives Other rather than an error; so do an 8-bit greyscale TIFF and a non-TIFF
  // file, even an RGB PNG.
  EXPECT_EQ(ClassifyTiffForOcr(dir_.File("missing.tif")), TiffOcrKind::Other);
  EXPECT_EQ(ClassifyTiffForOcr(bilevel), TiffOcrKind::Bilevel);
  EXPECT_EQ(ClassifyTiffForOcr(rgb), TiffOcrKind::Rgb24);
  EXPECT_EQ(ClassifyTiffForOcr(grey), TiffOcrKind::Other);
  EXPECT_EQ(ClassifyTiffForOcr(png), TiffOcrKind::Other);
}

struct LayoutCase {
  int bits;         // BitsPerSample
  int samples;      // SamplesPerPixel
  bool bwAsColour;  // the user's choice
  ImageClass expected;
  const char* label;  // DescribePixelFormat
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Only the two layout fields are set and the rest of ImageInfo stays default, so the expectations
// rest on these two fields.
TEST_P(Layouts, ClassAndLabel) {
  ImageInfo info;
  info.BitsPerSample = GetParam().bits;
  info.SamplesPerPixel = GetParam().samples;
  EXPECT_EQ(ImageClassOf(info, GetParam().bwAsColour), GetParam().expected);
  EXPECT_EQ(DescribePixelFormat(info), GetParam().label);
}

// One 1-bit sample is black-and-white unless the user asks for colour; other one-sample depths are
// grey, and two, three or four samples are colour. Distinct labels are expected for 1, 4 and 8-bit
// grey and for 8-bit RGB and RGBA; 16-bit and two-sample layouts all share one fallback label.
INSTANTIATE_TEST_SUITE_P(
    PixelLayouts, Layouts,
    ::testing::Values(LayoutCase{1, 1, false, ImageClass::BlackWhite, "黑白二值"},
                      LayoutCase{1, 1, true, ImageClass::Colour, "黑白二值"},
                      LayoutCase{4, 1, false, ImageClass::Grey, "位深度4"},
                      LayoutCase{8, 1, false, ImageClass::Grey, "8位/灰度"},
                      LayoutCase{16, 1, false, ImageClass::Grey, "未知"},
                      LayoutCase{8, 3, false, ImageClass::Colour, "24位真彩色"},
                      LayoutCase{8, 4, true, ImageClass::Colour, "32位真彩色"},
                      LayoutCase{16, 3, false, ImageClass::Colour, "未知"},
                      LayoutCase{8, 2, false, ImageClass::Colour, "未知"}));

}  // namespace
}  // namespace pagefold
