#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ocr_test_support.h"
#include "store/deployment.h"
#include "util/ini_file.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class HelperDeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1); }

  std::string Record() const { return dir_.File("data/qxware/qxocr/QxStoreFile.ini"); }

  ScopedTempDir dir_;
};

TEST_F(HelperDeploymentTest, WritesTheHelperWithItsVersionRecord) {
  ToolDeployment tools;
  const std::string helper = tools.DeployOcrHelper();
  EXPECT_EQ(helper, dir_.File("data/qxware/qxocr/qxocr"));
  EXPECT_EQ(ReadFileBytes(helper), ReadFileBytes(QXOCR_PROGRAM));
  EXPECT_EQ(std::filesystem::status(helper).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  EXPECT_EQ(IniFile(Record()).ReadString("qxocr", "ver", ""), "20181102");
}

// Checked once per run, again whenever the file has vanished; a copy recorded at the carried
// version is kept, an older one replaced.
TEST_F(HelperDeploymentTest, UpdatesFollowTheRecordAndAVanishedFileIsWrittenAgain) {
  ToolDeployment tools;
  const std::string helper = tools.DeployOcrHelper();
  WriteFileBytes(helper, "kept");
  EXPECT_EQ(tools.DeployOcrHelper(), helper);
  EXPECT_EQ(ReadFileBytes(helper), "kept");
  EXPECT_EQ(ToolDeployment().DeployOcrHelper(), helper);
  EXPECT_EQ(ReadFileBytes(helper), "kept") << "recorded as current";

  IniFile(Record()).WriteString("qxocr", "ver", "20181101");
  ToolDeployment().DeployOcrHelper();
  EXPECT_EQ(ReadFileBytes(helper), ReadFileBytes(QXOCR_PROGRAM)) << "recorded as older";

  std::filesystem::remove(helper);
  tools.DeployOcrHelper();
  EXPECT_TRUE(std::filesystem::is_regular_file(helper));
}

}  // namespace
}  // namespace pagefold
