#include "platform/process_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/executable_path.h"
#include "platform/process_checks.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

bool Contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A process started by fork and exec, for setups that our own starter deliberately does not
// offer: an ignored SIGTERM, another user. Killed and reaped at the end.
class ForkedProcess {
 public:
  ForkedProcess(const std::string& program, bool ignoreTerm, uid_t user) {
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    pid_ = fork();
    EXPECT_GE(pid_, 0) << "fork failed";
    if (pid_ == 0) {
      if (ignoreTerm) {
        signal(SIGTERM, SIG_IGN);
      }
      if (user != getuid() && (setgid(user) != 0 || setuid(user) != 0)) {
        _exit(126);
      }
      execv(argv[0], argv);
      _exit(127);
    }
    // The child is of interest once it runs the program.
    EXPECT_TRUE(testing::WaitUntil([&] { return ExecutablePathOf(pid_) == program; }));
  }
  ~ForkedProcess() {
    // kill() with -1 would signal every process we may signal: only a real child is killed.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The child's wait status; reaps it.
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      pid_ = -1;
    }
    return status;
  }

 private:
  pid_t pid_ = -1;
};

class ProcessListTest : public ::testing::Test {
 protected:
  ProcessListTest() {
    std::filesystem::create_directory(dir_.Path() / "bin");
    helper_ = testing::CopyOfSleep(dir_.Path() / "bin" / "helper 助手");
  }
  testing::ScopedTempDir dir_;
  std::string helper_;
};

TEST_F(ProcessListTest, FindsAnInstanceByItsImageAndNothingElse) {
  ChildProcess child = ChildProcess::Start(helper_, {"30"});
  EXPECT_THAT(FindProcessesByImage(helper_), ElementsAre(child.Pid()));

  // The same file reached through another spelling of its path.
  std::filesystem::create_directory_symlink(dir_.Path() / "bin", dir_.Path() / "link");
  EXPECT_THAT(FindProcessesByImage(dir_.File("link/../bin/./helper 助手")),
              ElementsAre(child.Pid()));

  // A copy with the same name elsewhere, and the program it was copied from, are other images.
  const std::string twin = testing::CopyOfSleep(dir_.Path() / "helper 助手");
  EXPECT_TRUE(FindProcessesByImage(twin).empty());
  EXPECT_FALSE(Contains(FindProcessesByImage("/usr/bin/sleep"), child.Pid()));
}

TEST_F(ProcessListTest, NeverListsTheCallingProcess) {
  EXPECT_FALSE(Contains(FindProcessesByImage(ExecutablePath()), getpid()));
}

TEST_F(ProcessListTest, FindsAnInstanceWhoseFileWasRemoved) {
  ChildProcess child = ChildProcess::Start(helper_, {"30"});
  std::filesystem::remove(helper_);
  EXPECT_THAT(FindProcessesByImage(helper_), ElementsAre(child.Pid()));
}

TEST_F(ProcessListTest, TerminatesEveryInstance) {
  ChildProcess first = ChildProcess::Start(helper_, {"30"});
  ChildProcess second = ChildProcess::Start(helper_, {"30"});
  ChildProcess unrelated = ChildProcess::Start("sleep", {"30"});

  EXPECT_TRUE(TerminateProcessesByImage(helper_));

  EXPECT_EQ(first.WaitFor(milliseconds(0))->signal, SIGTERM);
  EXPECT_EQ(second.WaitFor(milliseconds(0))->signal, SIGTERM);
  EXPECT_FALSE(unrelated.WaitFor(milliseconds(0)));
  EXPECT_TRUE(FindProcessesByImage(helper_).empty());
}

TEST_F(ProcessListTest, KillsAnInstanceThatIgnoresTheRequestToEnd) {
  ForkedProcess stubborn(helper_, true, getuid());
  EXPECT_TRUE(TerminateProcessesByImage(helper_));
  const int status = stubborn.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST_F(ProcessListTest, LeavesOtherUsersProcessesAlone) {
  if (getuid() != 0) {
    GTEST_SKIP() << "starting a process as another user needs root";
  }
  constexpr uid_t kNobody = 65534;
  std::filesystem::permissions(
      dir_.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::permissions(
      dir_.Path() / "bin", std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  ForkedProcess foreign(helper_, false, kNobody);

  EXPECT_FALSE(Contains(FindProcessesByImage(helper_), foreign.Pid()));
  EXPECT_TRUE(TerminateProcessesByImage(helper_));
  EXPECT_FALSE(testing::ProcessEnded(foreign.Pid()));
}

TEST_F(ProcessListTest, NothingToEndIsSuccess) {
  EXPECT_TRUE(FindProcessesByImage(helper_).empty());
  EXPECT_TRUE(TerminateProcessesByImage(helper_));
}

}  // namespace
}  // namespace pagefold
