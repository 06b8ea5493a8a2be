#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_support.h"
#include "util/text_file.h"
#include "util/utf.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::RunCommand;
using testing::ScopedTempDir;

// Runs a copy of the helper from a folder of its own, since it answers beside itself.
class HelperProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    helper_ = dir_.File("qxocr");
    std::filesystem::copy_file(QXOCR_PROGRAM, helper_);
  }

  testing::CommandResult Run(const std::string& image, const std::string& mode = "2",
                             const std::string& language = "0") {
    return RunCommand({helper_, image, dir_.File("answer.txt"), mode, "0",
                       dir_.File("qxocr_temp.tif"), language, "0", "第1次尝试--page", "1"});
  }

  std::string Flag() const { return ReadFileBytes(dir_.File("qxocr_ocrflag.txt")); }

  ScopedTempDir dir_;
  std::string helper_;
};

// The demonstration run reads the helper's own picture: "开发环境" in language 0, with the text
// in UTF-8 with a mark and the layout document beside it, and the picture left behind.
TEST_F(HelperProgramTest, DemonstrationReadsItsOwnPicture) {
  const auto run = Run(dir_.File("missing folder/demo"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Flag(), "ok");
  const std::string text = ReadFileBytes(dir_.File("answer.txt"));
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF")) << text;
  EXPECT_EQ(ReadTextFileWide(dir_.File("answer.txt"), -1), u"开发环境");
  const std::string layout = ReadFileBytes(dir_.File("answer.xml"));
  EXPECT_NE(layout.find("<Area Left=\"0\" Top=\"0\""), std::string::npos) << layout;
  EXPECT_NE(layout.find("Text=\"开发环境\""), std::string::npos) << layout;
  const auto info = RunCommand({"tiffinfo", dir_.File("qxocr_ocrdemo.tif")});
  EXPECT_EQ(info.exitCode, 0) << info.output;
}

TEST_F(HelperProgramTest, EveryModeReadsTheDemonstration) {
  for (const char* mode : {"0", "1", "2"}) {
    ASSERT_EQ(Run(dir_.File("demo"), mode).exitCode, 0) << mode;
    EXPECT_EQ(ReadTextFileWide(dir_.File("answer.txt"), -1), u"开发环境") << mode;
  }
}

// A failure leaves the flag file with "no" and the reason, and no answers.
TEST_F(HelperProgramTest, FailuresAreReportedInTheFlagFile) {
  const std::string missing = dir_.File("page.tif");
  EXPECT_EQ(Run(missing).exitCode, 1);
  EXPECT_EQ(Flag(), "no图像信息获取失败!" + missing);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("answer.txt")));

  setenv("TESSDATA_PREFIX", dir_.File("").c_str(), 1);
  EXPECT_EQ(Run(dir_.File("demo")).exitCode, 1);
  unsetenv("TESSDATA_PREFIX");
  EXPECT_EQ(Flag(), "noocr识别插件没有安装!");
}

TEST_F(HelperProgramTest, WrongArgumentCountAnswersNothing) {
  const auto run = RunCommand({helper_, dir_.File("demo")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("usage"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("qxocr_ocrflag.txt")));
}

}  // namespace
}  // namespace pagefold
