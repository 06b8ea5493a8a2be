/*
 * Builds three broken image files (a PNG cut in half, a TIFF whose first directory offset lies
 * past its end, a JPEG cut to a third) and checks that a conversion's error message carries the
 * image reader's own reason. Each case first calls the reader directly, decoding pixels or only
 * reading parameters depending on where the file fails, and keeps the text of the ImageReadError.
 * ConvertImageToPdf then runs on the same file, and its Error message must equal a stage prefix,
 * the source path, a space and that same reason. The fixture skips when ImageMagick's convert is
 * missing and points XDG_DATA_HOME into its temporary folder before each case.
 */
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/image_to_pdf.h"
#include "image/image_errors.h"
#include "image/image_reader.h"
#include "image/image_writers.h"
#include "store/deployment.h"
#include "support/bitmap_fixtures.h"
#include "support/test_names.h"
#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A PNG cut in the middle of its image data: its header still reads.
std::string TruncatedPng(const ScopedTempDir& dir) {
  const std::string whole = dir.File("whole.png");
  const auto made = RunCommand({"convert", "-size", "64x64", "plasma:", whole});
  EXPECT_EQ(made.exitCode, 0) << made.output;
  const std::string bytes = ReadFileBytes(whole);
  const std::string cut = dir.File("cut.png");
  WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2));
  return cut;
}

// A TIFF whose header points at a first directory beyond the end of the file.
std::string TiffWithBadIfd(const ScopedTempDir& dir) {
  const std::string path = dir.File("bad_ifd.tif");
  WriteTiff(path, testing::SmoothRgb(32, 32), {72, 72}, TiffCompression::Lzw,
            TiffWriteMode::NewFile);
  std::string bytes = ReadFileBytes(path);
  // The offset patch below writes the least significant byte first, which matches only a file
  // marked "II".
  EXPECT_EQ(bytes.substr(0, 2), "II") << "written in the machine's little-endian order";
  // Bytes 4 to 7 of the header hold the first directory's offset; for a 5000-byte file, 5100 =
  // 0x13EC is written as EC 13 00 00.
  const std::uint32_t beyond = static_cast<std::uint32_t>(bytes.size()) + 100;
  for (int i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<char>((beyond >> (8 * i)) & 0xFF);
  }
  WriteFileBytes(path, bytes);
  return path;
}

// A JPEG whose scan data stops after a third of the file.
std::string JpegCutShort(const ScopedTempDir& dir) {
  const std::string whole = dir.File("whole.jpg");
  WriteJpeg(whole, testing::SmoothRgb(96, 64), {72, 72}, 90);
  const std::string bytes = ReadFileBytes(whole);
  const std::string cut = dir.File("cut.jpg");
  WriteFileBytes(cut, bytes.substr(0, bytes.size() / 3));
  return cut;
}

struct RefusedCase {
  const char* name;
  std::string (*make)(const ScopedTempDir&);  // writes the broken file, gives its path
  bool whileDecoding;      // refused while decoding pixels, not while reading parameters
  const char* reasonPart;  // a piece of the reader's own reason
};

class RefusedFiles : public ::testing::TestWithParam<RefusedCase> {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    // The final argument 1 overwrites any existing value, so whatever the conversion looks up
    // under XDG_DATA_HOME stays inside this case's temporary folder.
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
  }

  ScopedTempDir dir_;
};

TEST_P(RefusedFiles, ConversionMessageCarriesTheReadersReason) {
  const RefusedCase& c = GetParam();
  const std::string source = c.make(dir_);
  // If the reader raises nothing, reason stays empty and the HasSubstr check fails, so a case
  // cannot pass with an empty reason in the expected message.
  std::string reason;
  try {
    if (c.whileDecoding) {
      DecodeImageOrRaise(source, 0);
    } else {
      ReadImageInfoOrRaise(source, 0);
    }
  } catch (const ImageReadError& error) {
    reason = error.what();
  }
  EXPECT_THAT(reason, ::testing::HasSubstr(c.reasonPart));

  ToolDeployment tools;
  std::string message = "(no error)";
  try {
    ConvertImageToPdf(tools, "", "", source, dir_.File("out.pdf"), ConversionOptions{}, nullptr);
  } catch (const Error& error) {
    message = error.what();
  }
  // The prefix follows the stage the reader failed in, so a file refused while decoding and one
  // refused while reading parameters expect different messages.
  const std::string cause = c.whileDecoding ? "图像加载失败!" : "图像信息获取失败!";
  EXPECT_EQ(message, cause + source + " " + reason);
}

INSTANTIATE_TEST_SUITE_P(BrokenFiles, RefusedFiles,
                         ::testing::Values(RefusedCase{"TruncatedPng", TruncatedPng, true, "PNG"},
                                           RefusedCase{"TiffWithBadIfd", TiffWithBadIfd, false,
                                                       "TIFF directory"},
                                           RefusedCase{"JpegCutShort", JpegCutShort, true, "JPEG"}),
                         testing::ParamName());

}  // namespace
}  // namespace pagefold
