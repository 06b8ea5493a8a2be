/*
 * Tests the JBIG2 step: the threshold text and big-endian helpers, then EncodeJbig2 and
 * EncodeJbig2Pages run with either a deployed encoder or a fake shell-script encoder. The
 * real-encoder tests read each result back two ways. ResolutionFields finds the page's width and
 * height bytes and returns the eight resolution bytes after them. jbig2dec then decodes the file
 * to show it is valid and, where checked, pixel-exact. The failure tests compare the exact error
 * text, a fixed prefix followed by the path or the encoder's exit report, and use
 * ExpectNoWorkFiles to check that no intermediate BMP or captured error output is left.
 */
#include "engine/jbig2_encoding.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/big_endian.h"
#include "image/image_writers.h"
#include "platform/temp_folder.h"
#include "store/deployment.h"
#include "support/bitmap_fixtures.h"
#include "support/error_message.h"
#include "support/test_names.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Inputs below 0.4 and above 0.9 come out as the limits. The sum 0.4 + 0.0005 carries
// floating-point noise in its last bits, yet it still prints as "0.4005".
TEST(Jbig2ThresholdText, ClampsAndWritesFifteenDigits) {
  const std::pair<double, const char*> cases[] = {
      {0.3, "0.4"}, {0.4, "0.4"},  {0.4005, "0.4005"}, {0.4 + 0.5 * 1 / 1000, "0.4005"},
      {0.9, "0.9"}, {0.95, "0.9"}, {0.65, "0.65"}};
  for (const auto& [threshold, text] : cases) {
    EXPECT_EQ(Jbig2ThresholdText(threshold), text) << threshold;
  }
}

// The second argument counts hex digits, so 8 gives four bytes and 4 gives two. Negative values
// come out in two's complement.
TEST(IntToBigEndianBytes, MostSignificantByteFirst) {
  // The string has embedded zero bytes, so it needs an explicit length. For example, 300 = 0x12C
  // is written as 00 00 01 2C.
  EXPECT_EQ(IntToBigEndianBytes(300, 8), std::string("\x00\x00\x01\x2C", 4));
  EXPECT_EQ(IntToBigEndianBytes(2480, 8), std::string("\x00\x00\x09\xB0", 4));
  // No zero bytes here, so a plain literal compares whole.
  EXPECT_EQ(IntToBigEndianBytes(-1, 8), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(IntToBigEndianBytes(0x1234, 4), "\x12\x34");
}

class EncodeJbig2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test in this fixture decodes its output with jbig2dec, so without it they are skipped
    // rather than failed.
    if (!testing::HaveProgram("jbig2dec")) {
      GTEST_SKIP() << "jbig2dec is not installed";
    }
    // This is set before DeployJbig2Encoder runs, so the deployment sees the test's own temporary
    // data folder.
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    encoder_ = ToolDeployment().DeployJbig2Encoder();
  }

  // The eight bytes that follow the page's width and height: the two resolution fields.
  std::string ResolutionFields(const std::string& jbig2, std::int32_t width, std::int32_t height) {
    const std::string bytes = ReadFileBytes(jbig2);
    const std::string size = IntToBigEndianBytes(width, 8) + IntToBigEndianBytes(height, 8);
    // The search key is 8 bytes: the 4-byte width followed by the 4-byte height. This assumes no
    // earlier bytes happen to match.
    const std::size_t at = bytes.find(size);
    EXPECT_NE(at, std::string::npos);
    // The 16 bytes are width, height and two 4-byte resolutions, and all of them must end within
    // the first 3082 bytes.
    EXPECT_LE(at + 16, 3082u) << "inside the window the patch searches";
    // An empty result makes the caller's comparison fail clearly.
    return at == std::string::npos ? "" : bytes.substr(at + 8, 8);
  }

  void ExpectNoWorkFiles() {
    // This checks two leftovers: the intermediate BMP in the shared temp folder, and the captured
    // ".stderr" file beside any output name this fixture uses.
    EXPECT_FALSE(std::filesystem::exists(TempFolder(false) + "img2jbig2_demo.bmp"));
    for (const char* output : {"out/page.jb2", "colour.jb2", "bad.jb2", "x.jb2"}) {
      EXPECT_FALSE(std::filesystem::exists(dir_.File(output) + ".stderr")) << output;
    }
  }

  ScopedTempDir dir_;
  std::string encoder_;
};

TEST_F(EncodeJbig2Test, A4PageGetsItsResolutionInBothFields) {
  BilevelBitmap page(2480, 3508);
  for (int y = 100; y < 3400; y += 40) {
    for (int x = 100; x < 2300; ++x) {
      page.SetBlack(x, y, x % 50 < 30);
    }
  }
  const std::string bmp = dir_.File("page.bmp");
  WriteBilevelBmp(bmp, page, {300, 300});
  const std::string jbig2 = dir_.File("out/page.jb2");
  EncodeJbig2(encoder_, bmp, jbig2, 0.4005);
  // 300 dpi is 0x0000012C, repeated for the horizontal and vertical fields.
  EXPECT_EQ(ResolutionFields(jbig2, 2480, 3508),
            std::string("\x00\x00\x01\x2C\x00\x00\x01\x2C", 8));
  const auto decoded = RunCommand({"jbig2dec", "-o", dir_.File("page.pbm"), jbig2});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  ExpectNoWorkFiles();
}

// Copies of one ring, each with a few pixels of its edge changed, as scanned letters are: symbol
// mode draws them all with one bitmap, the lossless flag keeps every copy's own pixels.
TEST_F(EncodeJbig2Test, LosslessPagesDecodeToTheirExactPixels) {
  BilevelBitmap page(600, 400);
  std::uint32_t noise = 12345;
  for (int copy = 0; copy < 60; ++copy) {
    // 12 columns of 60 copies make 5 rows. The last copy sits at left 526, top 300, so it ends at
    // 556 × 340, inside 600 × 400.
    const int left = 20 + (copy % 12) * 46;
    const int top = 20 + (copy / 12) * 70;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 30; ++x) {
        const int r2 = (x - 15) * (x - 15) + (y - 20) * (y - 20);
        // The generator state runs on across all copies, so each copy's edge differs from the
        // others.
        noise = noise * 1103515245u + 12345u;
        const bool edge = r2 > 120 && r2 < 150;
        // The ring has radius 8 to 14 (r2 from 64 to 196). In the band 120 < r2 < 150, a pixel
        // flips when the top four bits of noise are zero, about 1 in 16.
        page.SetBlack(left + x, top + y, (r2 >= 64 && r2 <= 196) != (edge && (noise >> 28) == 0));
      }
    }
  }
  const std::string bmp = dir_.File("rings.bmp");
  WriteBilevelBmp(bmp, page, {300, 300});
  const std::string jbig2 = dir_.File("x.jb2");
  EncodeJbig2(encoder_, bmp, jbig2, 0.4005, true);
  const std::string pbm = dir_.File("rings.pbm");
  const auto decoded = RunCommand({"jbig2dec", "-t", "pbm", "-o", pbm, jbig2});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
  // A byte-exact PBM comparison, so even one changed edge pixel fails.
  EXPECT_EQ(ReadFileBytes(pbm), testing::PbmOf(page));
  ExpectNoWorkFiles();
}

TEST_F(EncodeJbig2Test, ColourSourcesAreThresholdedAndTheHorizontalResolutionIsUsed) {
  // Grey levels (21 R + 71 G + 8 B) / 100: 128 white, 127 black, green 181 white, red 53 black,
  // blue 20 black.
  const std::uint8_t pixels[5][3] = {
      {128, 128, 128}, {127, 127, 127}, {0, 255, 0}, {255, 0, 0}, {0, 0, 255}};
  RgbBitmap rgb(5, 1);
  for (int x = 0; x < 5; ++x) {
    // Each pixel takes three bytes, R, G and B, at offset 3 * x.
    std::copy(pixels[x], pixels[x] + 3, rgb.Row(0).begin() + 3 * x);
  }
  const std::string tiff = dir_.File("colour.tif");
  // The resolutions differ (200 × 100), so the test can show which one the encoder uses.
  WriteTiff(tiff, rgb, {200, 100}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  const std::string jbig2 = dir_.File("colour.jb2");
  EncodeJbig2(encoder_, tiff, jbig2, 0.5);
  // Both fields hold 200 = 0xC8, the horizontal value.
  EXPECT_EQ(ResolutionFields(jbig2, 5, 1), std::string("\x00\x00\x00\xC8\x00\x00\x00\xC8", 8));
  const std::string pbm = dir_.File("colour.pbm");
  ASSERT_EQ(RunCommand({"jbig2dec", "-o", pbm, jbig2}).exitCode, 0);
  const std::string decoded = ReadFileBytes(pbm);
  ASSERT_GE(decoded.size(), 1u);
  // P4: one byte holds the row; a set bit is black.
  EXPECT_EQ(static_cast<unsigned char>(decoded.back()) & 0xF8, 0b01011000);
  ExpectNoWorkFiles();
}

// Pages of other sizes and resolutions in one run: each page gets its own resolution, and the
// file decodes to both pages.
TEST_F(EncodeJbig2Test, PagesEncodedTogetherGetTheirOwnResolutions) {
  std::vector<std::string> sources;
  // The two pages swap sizes and resolutions, so each width/height key is distinct and finds only
  // its own page.
  for (const auto& [width, dpi] : {std::pair{300, 200}, std::pair{200, 300}}) {
    BilevelBitmap page(width, 100);
    // Each bar is two pixels wide (x and x + 1). Stopping 10 short of the width keeps x + 1 inside
    // the page.
    for (int x = 10; x < width - 10; x += 12) {
      for (int y = 20; y < 40; ++y) {
        page.SetBlack(x, y, true);
        page.SetBlack(x + 1, y, true);
      }
    }
    sources.push_back(dir_.File("page" + std::to_string(dpi) + ".bmp"));
    WriteBilevelBmp(sources.back(), page, {dpi, dpi});
  }
  const std::string jbig2 = dir_.File("out/page.jb2");
  EncodeJbig2Pages(encoder_, sources, jbig2, 0.85);
  // 200 dpi is 0xC8 and 300 dpi is 0x12C.
  EXPECT_EQ(ResolutionFields(jbig2, 300, 100), std::string("\x00\x00\x00\xC8\x00\x00\x00\xC8", 8));
  EXPECT_EQ(ResolutionFields(jbig2, 200, 100), std::string("\x00\x00\x01\x2C\x00\x00\x01\x2C", 8));
  const auto decoded = RunCommand({"jbig2dec", "-o", dir_.File("pages.pbm"), jbig2});
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  const std::string pbm = ReadFileBytes(dir_.File("pages.pbm"));
  // rfind from position 0 tests a prefix: the 300-wide page must come first.
  EXPECT_EQ(pbm.rfind("P4\n300 100\n", 0), 0u);
  EXPECT_NE(pbm.find("P4\n200 100\n"), std::string::npos);
  ExpectNoWorkFiles();
}

TEST_F(EncodeJbig2Test, MissingEncoderFailsBeforeAnythingIsTouched) {
  const std::string jbig2 = dir_.File("keep.jb2");
  WriteFileBytes(jbig2, "old");
  const std::string missing = dir_.File("no-encoder");
  try {
    // Here the same file is both source and output, so finding "old" afterwards shows it was
    // neither read nor overwritten.
    EncodeJbig2(missing, jbig2, jbig2, 0.5);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "文件不存在!" + missing);
  }
  EXPECT_EQ(ReadFileBytes(jbig2), "old");
}

TEST_F(EncodeJbig2Test, OutputWithoutPageInformationFailsAndCleansUp) {
  const std::string fake = dir_.File("fake encoder");
  // The script exits 0, so the run itself succeeds and only the later resolution patch can fail.
  WriteFileBytes(fake, "#!/bin/sh\necho not a jbig2 file\n");
  chmod(fake.c_str(), 0755);
  const std::string source = dir_.File("grey.tif");
  WriteTiff(source, GreyBitmap(8, 8), {300, 300}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  const std::string jbig2 = dir_.File("bad.jb2");
  try {
    EncodeJbig2(fake, source, jbig2, 0.5);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "设置jbig2文件dpi失败!" + jbig2);
  }
  // The script's standard output became the output file's contents.
  EXPECT_EQ(ReadFileBytes(jbig2), "not a jbig2 file\n") << "the output is left as it is";
  ExpectNoWorkFiles();
}

TEST_F(EncodeJbig2Test, UnreadableSourcesAreRefused) {
  const std::string text = dir_.File("text.gif");
  // A GIF header with nothing after it gets past the type check but fails to load. The .xyz file
  // below is refused by its type.
  WriteFileBytes(text, "GIF89a but nothing else");
  try {
    EncodeJbig2(encoder_, text, dir_.File("x.jb2"), 0.5);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "图像文件加载失败!" + text);
  }
  const std::string unknown = dir_.File("data.xyz");
  WriteFileBytes(unknown, "plain text");
  try {
    EncodeJbig2(encoder_, unknown, dir_.File("x.jb2"), 0.5);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "未知的图像类型!" + unknown);
  }
  ExpectNoWorkFiles();
}

struct FailingEncoderCase {
  // Used by PrintTo and by ParamName to name each instance.
  const char* name;
  const char* script;   // the fake encoder's shell commands; nullptr: a file it cannot run
  std::string message;  // after "jbig2编码失败!"
};

// Gives failure messages the case name rather than a byte dump of the struct.
void PrintTo(const FailingEncoderCase& c, std::ostream* out) {
  *out << c.name;
}

// There is no SetUp here, so these cases need neither jbig2dec nor a deployment.
class FailingEncoders : public ::testing::TestWithParam<FailingEncoderCase> {
 protected:
  ScopedTempDir dir_;
};

TEST_P(FailingEncoders, SayHowTheEncoderEndedAndWhatItReported) {
  const std::string fake = dir_.File("fake encoder");
  if (GetParam().script != nullptr) {
    WriteFileBytes(fake, std::string("#!/bin/sh\n") + GetParam().script + "\n");
    chmod(fake.c_str(), 0755);
  } else {
    WriteFileBytes(fake, "not a program");
    // A file without execute permission, so starting it fails with EACCES.
    chmod(fake.c_str(), 0644);
  }
  const std::string source = dir_.File("page.bmp");
  WriteBilevelBmp(source, BilevelBitmap(8, 8), {300, 300});
  const std::string output = dir_.File("out/page.jb2");
  const std::string expected =
      "jbig2编码失败!" + ReplaceText(GetParam().message, "ENCODER", fake, false);
  EXPECT_EQ(testing::MessageOf([&] { EncodeJbig2(fake, source, output, 0.5); }), expected);
  // This proves two things: the "out" directory was created, and only the output itself is left
  // there.
  EXPECT_THAT(testing::NamesIn(dir_.File("out")), ::testing::ElementsAre("page.jb2"))
      << "the captured error output is removed";
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, FailingEncoders,
    ::testing::Values(
        FailingEncoderCase{"ExitStatusAndErrorText",
                           "echo 'jbig2: cannot read the page' >&2; exit 3",
                           "退出码3\r\njbig2: cannot read the page"},
        FailingEncoderCase{"ExitStatusAlone", "exit 4", "退出码4"},
        FailingEncoderCase{"Signal", "echo '  crashed  ' >&2; kill -SEGV $$",
                           "被信号11终止\r\ncrashed"},
        // 999 bytes, then a three-byte character that the limit of 1000 would split.
        FailingEncoderCase{"LongErrorTextIsCut",
                           "printf '%0999d' 0 >&2; printf '扫描%01200d' 0 >&2; exit 1",
                           "退出码1\r\n" + std::string(999, '0') + "..."},
        FailingEncoderCase{"CannotStart", nullptr,
                           "无法启动\r\nENCODER\r\n" + std::system_category().message(EACCES)}),
    testing::ParamName());

}  // namespace
}  // namespace pagefold
