// What a folder run of pagefold-cli batch takes from its input tree: not its own output and logs,
// and every folder it cannot scan is an error of the run.
#include <cerrno>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_test_fixture.h"
#include "support/deep_folders.h"
#include "support/test_support.h"
#include "util/system_reason.h"

namespace pagefold {
namespace {

using testing::FileLines;

constexpr const char* kPassLog = "处理日志_合格.txt";
constexpr const char* kFailLog = "处理日志_不合格.txt";

class FolderRunScanTest : public testing::CliTest {};

// With patterns that match PDFs and logs, a run after the first would take its own PDFs and
// logs for images and make out/out.
TEST_F(FolderRunScanTest, TheRunsOwnOutputAndLogFoldersInsideTheInputAreNotScanned) {
  CopiesOfOneImage({"in/a.bmp", "in/sub/b.bmp"}, "60x40");
  std::filesystem::create_directory_symlink(dir_.File("in/out"), dir_.File("pdfs"));
  // The output folder named as given, in another spelling, and through a link.
  for (const std::string output : {"in/out", "in/sub/../out", "pdfs"}) {
    const auto result = Cli({"batch", "in", output, "--patterns", "*.*", "--log-dir", "in/logs"});
    EXPECT_EQ(result.exitCode, 0) << output << "\n" << result.output;
    const std::vector<std::string> log = FileLines(dir_.File("in/logs/") + kPassLog);
    ASSERT_GE(log.size(), 3u) << output;
    EXPECT_EQ(log[2], "共2个图像") << output;
    EXPECT_THAT(FileLines(dir_.File("in/logs/") + kFailLog), ::testing::IsEmpty()) << output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("in/out/out")));
  EXPECT_EQ(FilesIn("in", ".pdf"),
            (std::vector<std::string>{dir_.File("in/out/a.pdf"), dir_.File("in/out/sub/b.pdf")}));
}

TEST_F(FolderRunScanTest, AFolderBeyondThePathLimitIsAnErrorOfTheRun) {
  CopiesOfOneImage({"in/top.bmp"}, "60x40");
  const testing::DeepFolders deep(dir_.File("in"), 22, 200, "deep.bmp");
  const int unreachable = deep.FirstBeyondPathLimit();
  ASSERT_GE(deep.Folder(unreachable).size(), static_cast<std::size_t>(PATH_MAX));

  const auto result = Cli({"batch", "in", "out", "--patterns", "*.bmp", "--log-dir", "logs"});
  EXPECT_NE(result.exitCode, 0) << result.output;
  const std::vector<std::string> log = FileLines(dir_.File("logs/") + kPassLog);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[2], "共1个图像");
  EXPECT_THAT(log.back(), ::testing::EndsWith(" 处理完毕!其中有1个错误"));
  const std::vector<std::string> failLog = FileLines(dir_.File("logs/") + kFailLog);
  ASSERT_EQ(failLog.size(), 3u);
  EXPECT_THAT(failLog[0], ::testing::EndsWith(" 目录.* * * * * * * * * * "));
  EXPECT_EQ(failLog[1],
            "目录检索失败!" + deep.Folder(unreachable) + " " + SystemReason(ENAMETOOLONG));
  EXPECT_EQ(failLog[2], "----------");
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/top.pdf")));
}

}  // namespace
}  // namespace pagefold
