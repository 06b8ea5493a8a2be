// pagefold-cli installed where its user may not write, as in /usr/bin: a folder run keeps its
// logs and work folders in the user's own folders and writes nothing beside the program.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::NamesIn;
using testing::RunCommand;

// Masks off the file-type bits, so a folder with rwx for its owner alone compares equal to 0700u;
// a failed stat is recorded as a test failure and yields 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(InstalledRunTest, AFolderRunWritesNothingBesideTheProgram) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr || !testing::HaveProgram("runuser")) {
    GTEST_SKIP() << "needs root, runuser and the user nobody to run the program as another user";
  }
  testing::ScopedTempDir dir;
  // Opens the temporary folder so that the user nobody can pass through it to reach bin and home.
  chmod(dir.Path().c_str(), 0755);
  const std::string bin = dir.File("bin");
  const std::string home = dir.File("home");
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(home + "/in/letters");
  std::filesystem::copy_file(PAGEFOLD_CLI, bin + "/pagefold-cli");
  std::filesystem::copy_file(testing::CorpusPath("tesseract-test/eurotext.tif"),
                             home + "/in/letters/eurotext.tif");
  // Only home becomes nobody's; bin stays root's, so a write beside the program would fail.
  ASSERT_EQ(RunCommand({"chown", "-R", "nobody:", home}).exitCode, 0);

  // env -i clears the environment, so the program learns its places only from HOME, TMPDIR and
  // PATH.
  const auto run = RunCommand({"runuser", "-u", "nobody", "--", "env", "-i", "HOME=" + home,
                               "TMPDIR=" + home + "/tmp", "PATH=/usr/bin:/bin",
                               bin + "/pagefold-cli", "batch", home + "/in", home + "/out"});

  // Exit 0 or 1 both mean the run finished, passed or not passed.
  ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.output;
  EXPECT_EQ(NamesIn(bin), std::vector<std::string>{"pagefold-cli"});
  EXPECT_TRUE(std::filesystem::is_regular_file(home + "/out/letters/eurotext.pdf"));
  const std::string state = home + "/.local/state/pagefold";
  std::vector<std::string> logs = NamesIn(state);
  std::sort(logs.begin(), logs.end());
  EXPECT_EQ(logs, (std::vector<std::string>{"处理日志_不合格.txt", "处理日志_合格.txt"}));
  EXPECT_EQ(ModeOf(state), 0700u);
  // The work folder is named after nobody's uid, must be private to that user and must be empty
  // once the run ends.
  const std::string work = home + "/tmp/pagefold-" + std::to_string(nobody->pw_uid);
  EXPECT_EQ(ModeOf(work), 0700u);
  EXPECT_EQ(NamesIn(work), std::vector<std::string>{}) << "the run's work folder is gone";
}

}  // namespace
}  // namespace pagefold
