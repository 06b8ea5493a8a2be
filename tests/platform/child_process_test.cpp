/*
 * Tests ChildProcess: Terminate must end the child's whole process group and escalate to SIGKILL
 * when the grace period runs out; destroying or assigning over a ChildProcess must end and reap
 * the old child; WaitFor keeps the exit status once read. Failed starts must throw
 * std::system_error carrying the exec errno, and a child must die along with an owner that is
 * killed outright.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process_checks.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using std::chrono::milliseconds;

// Starts a shell that runs `command` in the background, records its pid in a file and waits.
// Returns the child and the pid of the background process.
struct ShellWithBackgroundJob {
  ChildProcess shell;
  pid_t job = -1;
};

ShellWithBackgroundJob StartBackgroundJob(const testing::ScopedTempDir& dir,
                                          const std::string& command) {
  const std::string pidFile = dir.File("job.pid");
  ShellWithBackgroundJob started;
  started.shell = ChildProcess::Start(
      "/bin/sh", {"-c", command + " & echo $! > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; wait", pidFile});
  EXPECT_TRUE(testing::WaitUntil([&] { return std::filesystem::exists(pidFile); }));
  started.job = std::stoi(testing::ReadFileBytes(pidFile));
  return started;
}

TEST(ChildProcessTest, TerminateEndsTheWholeProcessGroup) {
  testing::ScopedTempDir dir;
  ShellWithBackgroundJob started = StartBackgroundJob(dir, "sleep 30");
  const ExitStatus status = started.shell.Terminate(milliseconds(2000));
  EXPECT_EQ(status.signal, SIGTERM);
  EXPECT_TRUE(testing::ProcessGone(started.shell.Pid()));
  // ProcessEnded accepts a zombie, because the job is not this process's child and is never reaped
  // here.
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessEnded(started.job); }));
}

TEST(ChildProcessTest, TerminateKillsWhatIgnoresTheRequestToEnd) {
  testing::ScopedTempDir dir;
  // The shell ignores TERM and the background sleep inherits that, so nothing in the group ends on
  // the first signal.
  ShellWithBackgroundJob started = StartBackgroundJob(dir, "trap '' TERM; sleep 30");
  // With only 100 ms of grace, Terminate must escalate to SIGKILL.
  const ExitStatus status = started.shell.Terminate(milliseconds(100));
  EXPECT_EQ(status.signal, SIGKILL);
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessEnded(started.job); }));
}

TEST(ChildProcessTest, EndingTheOwnerEndsAndReapsTheChild) {
  pid_t pid = -1;
  {
    ChildProcess child = ChildProcess::Start("sleep", {"30"});
    pid = child.Pid();
    ASSERT_FALSE(testing::ProcessEnded(pid));
  }
  // ProcessGone fails for a zombie, so this also proves the destructor reaped the child.
  EXPECT_TRUE(testing::ProcessGone(pid));
}

TEST(ChildProcessTest, AssigningOverAChildEndsIt) {
  ChildProcess child = ChildProcess::Start("sleep", {"30"});
  const pid_t first = child.Pid();
  child = ChildProcess::Start("sleep", {"30"});
  EXPECT_TRUE(testing::ProcessGone(first));
  EXPECT_FALSE(testing::ProcessEnded(child.Pid()));
}

TEST(ChildProcessTest, WaitForReportsTheStatusOnceEnded) {
  ChildProcess child = ChildProcess::Start("/bin/sh", {"-c", "exit 5"});
  std::optional<ExitStatus> status;
  ASSERT_TRUE(testing::WaitUntil([&] { return (status = child.WaitFor(milliseconds(100))); }));
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->exitCode, 5);
  // A zero wait after reaping still yields 5: the status is kept, not fetched again.
  EXPECT_EQ(child.WaitFor(milliseconds(0))->exitCode, 5);
}

TEST(ChildProcessTest, ChildStartsWithDefaultSignalDispositions) {
  // An ignored signal would stay ignored across exec; the child must not inherit that.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGUSR1, &ignore, &previous);
  ChildProcess child = ChildProcess::Start("/bin/sh", {"-c", "kill -USR1 $$; exit 0"});
  // Restored right after Start, so only the launch sees SIGUSR1 ignored, not the rest of the test
  // program.
  sigaction(SIGUSR1, &previous, nullptr);
  std::optional<ExitStatus> status;
  ASSERT_TRUE(testing::WaitUntil([&] { return (status = child.WaitFor(milliseconds(100))); }));
  // Had the ignore been inherited, the kill would do nothing and the shell would exit 0.
  EXPECT_EQ(status->signal, SIGUSR1);
}

struct StartFailureCase {
  const char* name;
  const char* program;  // in the test's folder: "plain" is a file without execute permission
  int error;
};

void PrintTo(const StartFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class StartFailures : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(StartFailures, ThrowWithTheErrorCode) {
  testing::ScopedTempDir dir;
  // The shebang makes it a valid script, so EACCES can only come from the missing execute bit.
  testing::WriteFileBytes(dir.File("plain"), "#!/bin/sh\n");
  const std::string program =
      GetParam().program[0] == '/' ? GetParam().program : dir.File(GetParam().program);
  try {
    ChildProcess::Start(program, {});
    FAIL() << "no error raised";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StartFailures,
                         ::testing::Values(StartFailureCase{"Missing", "/nonexistent/program",
                                                            ENOENT},
                                           StartFailureCase{"NotExecutable", "plain", EACCES},
                                           StartFailureCase{"Folder", "/", EACCES}),
                         testing::ParamName());

// A program killed outright cannot end its children itself; the kernel does it for us.
TEST(ChildProcessTest, ChildDiesWhenTheProcessThatStartedItIsKilled) {
  // As subreaper the test inherits the orphaned child, so it can see how the child ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t owner = fork();
  if (owner == 0) {
    close(pipeFds[0]);
    try {
      ChildProcess child = ChildProcess::Start("sleep", {"30"});
      const pid_t pid = child.Pid();
      // The owner pauses only after the whole pid was written; otherwise it exits.
      if (write(pipeFds[1], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) {
        pause();
      }
    } catch (const std::exception&) {
    }
    // _exit skips static destructors and atexit handlers, so the forked copy leaves gtest's state
    // alone.
    _exit(1);
  }
  // With the write end closed here, read returns 0 instead of blocking if the owner dies before
  // writing.
  close(pipeFds[1]);
  pid_t sleeper = -1;
  const ssize_t got = read(pipeFds[0], &sleeper, sizeof sleeper);
  close(pipeFds[0]);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof sleeper));
  ASSERT_FALSE(testing::ProcessEnded(sleeper));
  // SIGKILL gives the owner no chance to run ChildProcess's destructor.
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  int status = 0;
  // As the orphan's new parent, this process can collect the sleeper's status.
  const bool ended =
      testing::WaitUntil([&] { return waitpid(sleeper, &status, WNOHANG) == sleeper; });
  if (!ended) {
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
  }
  // Undone before the asserts, which would return early and skip it.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
}  // namespace pagefold
