/*
 * Checks how ToolDeployment copies the program it carries into the user data folder as an
 * executable qxocr. The SHA-256 of that program is recorded under [qxocr] ver in QxStoreFile.ini
 * beside the copy. Later calls decide from the file's content, not from that record, whether to
 * write the file again. XDG_DATA_HOME is pointed into a temporary folder, so the copy and its
 * record land there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ocr_test_support.h"
#include "store/deployment.h"
#include "store/sha256.h"
#include "util/ini_file.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class HelperDeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1); }

  // The version record that deployment writes beside the helper.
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
  const std::string program = ReadFileBytes(QXOCR_PROGRAM);
  EXPECT_EQ(IniFile(Record()).ReadString("qxocr", "ver", ""),
            Sha256Hex({reinterpret_cast<const std::uint8_t*>(program.data()), program.size()}));
}

// Checked once per run, again whenever the file has vanished; a copy that differs from the
// carried helper is replaced at the next check, whatever its record says.
TEST_F(HelperDeploymentTest, UpdatesFollowTheContentAndAVanishedFileIsWrittenAgain) {
  ToolDeployment tools;
  const std::string helper = tools.DeployOcrHelper();
  WriteFileBytes(helper, "changed");
  EXPECT_EQ(tools.DeployOcrHelper(), helper);
  // This ToolDeployment has already checked the file in this run, so it leaves the changed copy
  // alone.
  EXPECT_EQ(ReadFileBytes(helper), "changed") << "checked once per run";
  // A fresh ToolDeployment checks again, finds that the content differs and writes the carried
  // program back.
  EXPECT_EQ(ToolDeployment().DeployOcrHelper(), helper);
  EXPECT_EQ(ReadFileBytes(helper), ReadFileBytes(QXOCR_PROGRAM)) << "recorded as current";

  std::filesystem::remove(helper);
  // Even an object that has already checked writes the file again once it has vanished.
  tools.DeployOcrHelper();
  EXPECT_TRUE(std::filesystem::is_regular_file(helper));
}

}  // namespace
}  // namespace pagefold
