/*
 * Tests RunProcess and RunHiddenAndWait. Arguments must reach the program unchanged with no shell
 * in between, standard input must be the null device, and output and error must go to the files
 * named in RunOptions. A RunOutcome tells whether the program started, finished or timed out, and
 * how it ended. The waits must pump messages through the global hooks, give up when the
 * application terminates, throw RunStopped when the current RunControl asks to stop, and leave no
 * zombie or descriptor behind.
 */
#include "platform/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "platform/process_checks.h"
#include "support/test_support.h"
#include "util/message_pump.h"
#include "util/run_control.h"

namespace pagefold {
namespace {

using std::chrono::milliseconds;

RunOptions Redirected(std::string output, std::string error = {}) {
  RunOptions options;
  options.streams = {std::move(output), std::move(error)};
  return options;
}

RunOptions Limited(milliseconds limit) {
  RunOptions options;
  options.timeLimit = limit;
  return options;
}

class ProcessRunnerTest : public ::testing::Test {
 protected:
  // The hooks are process-wide, so resetting them keeps one test's pump counter or terminating
  // hook from reaching later tests.
  void TearDown() override { SetMessagePumpHooks({}); }
  testing::ScopedTempDir dir_;
};

struct ExitCase {
  const char* program;
  std::vector<std::string> arguments;
  bool exited;   // ended by exit() rather than by a signal
  int exitCode;  // when exited
  int signal;    // when ended by a signal
};

class ProcessExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExitTest, ReportsHowTheProgramEndedAndReapsIt) {
  const ExitCase& expected = GetParam();
  const RunOutcome outcome = RunProcess(expected.program, expected.arguments);
  ASSERT_TRUE(outcome.started);
  ASSERT_TRUE(outcome.finished);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exit.exited, expected.exited);
  EXPECT_EQ(outcome.exit.exitCode, expected.exitCode);
  EXPECT_EQ(outcome.exit.signal, expected.signal);
  EXPECT_TRUE(testing::ProcessGone(outcome.pid));
  // It is expected to be true even for exit 1 and for a signal, so RunHiddenAndWait reports that
  // the program ran to its end, not that it succeeded.
  EXPECT_TRUE(RunHiddenAndWait(expected.program, expected.arguments));
}

// exitCode is -1 when the program was ended by a signal rather than by exit.
INSTANTIATE_TEST_SUITE_P(Programs, ProcessExitTest,
                         ::testing::ValuesIn(std::vector<ExitCase>{
                             {"true", {}, true, 0, 0},
                             {"false", {}, true, 1, 0},
                             {"/bin/sh", {"-c", "exit 7"}, true, 7, 0},
                             {"/bin/sh", {"-c", "kill -TERM $$"}, false, -1, SIGTERM},
                         }));

TEST_F(ProcessRunnerTest, PassesArgumentsUnchangedAndWritesStandardOutputToTheFile) {
  // printf reuses its format "%s\n" for every remaining argument, so each one comes back on its
  // own line exactly as given. Quotes, operators, substitutions, globs, the empty string and UTF-8
  // would all change if a shell parsed them.
  const std::vector<std::string> arguments = {"%s\n",
                                              "two words",
                                              "\"double\" 'single'",
                                              "a;b && c | d",
                                              "$(touch pwned) `id` $HOME",
                                              "扫描 文件.tif",
                                              "back\\slash",
                                              "",
                                              "*.tif > out.txt"};
  const std::string output = dir_.File("out put.txt");
  testing::WriteFileBytes(output, std::string(1000, 'x'));  // longer than the result: truncated

  const RunOutcome outcome = RunProcess("printf", arguments, Redirected(output));

  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.exit.exitCode, 0);
  std::string expected;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    expected += arguments[i] + "\n";
  }
  EXPECT_EQ(testing::ReadFileBytes(output), expected);
  // The file would exist, in the working folder or the temporary one, only if a shell had run the
  // substitution.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("pwned")));
}

TEST_F(ProcessRunnerTest, SeparatesOrSharesStandardOutputAndError) {
  const std::vector<std::string> script = {"-c", "echo out; echo err >&2"};
  const std::string out = dir_.File("out.txt");
  const std::string err = dir_.File("err.txt");
  ASSERT_TRUE(RunHiddenAndWait("/bin/sh", script, Redirected(out, err)));
  EXPECT_EQ(testing::ReadFileBytes(out), "out\n");
  EXPECT_EQ(testing::ReadFileBytes(err), "err\n");

  const std::string both = dir_.File("both.txt");
  ASSERT_TRUE(RunHiddenAndWait("/bin/sh", script, Redirected(both, both)));
  // The expected text requires both streams to share one file position, so the error line follows
  // the output line instead of overwriting it.
  EXPECT_EQ(testing::ReadFileBytes(both), "out\nerr\n");
}

TEST_F(ProcessRunnerTest, StandardInputIsTheNullDevice) {
  const std::string output = dir_.File("stdin.txt");
  // readlink of /proc/self/fd/0 prints what the program's standard input is open on.
  ASSERT_TRUE(RunHiddenAndWait("readlink", {"/proc/self/fd/0"}, Redirected(output)));
  EXPECT_EQ(testing::ReadFileBytes(output), "/dev/null\n");
}

TEST_F(ProcessRunnerTest, MissingProgramIsNotStarted) {
  const RunOutcome outcome = RunProcess(dir_.File("no such program"), {});
  EXPECT_FALSE(outcome.started);
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(outcome.startError, ENOENT);
  EXPECT_FALSE(RunHiddenAndWait(dir_.File("no such program"), {}));
  // A bare name not found on the PATH also counts as not run.
  EXPECT_FALSE(RunHiddenAndWait("pagefold-no-such-program-on-path", {}));
}

TEST_F(ProcessRunnerTest, OutputFileThatCannotBeCreatedMeansNotStarted) {
  // The redirection fails before any program runs, and its errno is reported as the start error.
  const RunOutcome outcome = RunProcess("true", {}, Redirected(dir_.File("missing/out.txt")));
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.startError, ENOENT);
}

TEST_F(ProcessRunnerTest, PumpsMessagesBetweenSlicesOfTheWait) {
  int pumps = 0;
  SetMessagePumpHooks({.pump = [&pumps] { ++pumps; }, .terminating = {}});
  ASSERT_TRUE(RunHiddenAndWait("sleep", {"0.35"}));
  // Three whole slices of 100 ms pass before the program can have ended.
  EXPECT_GE(pumps, 3);
}

TEST_F(ProcessRunnerTest, AStoppedRunEndsTheProgramAndRaises) {
  RunControl control;
  const ScopedRunControl scoped(control);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Set from another thread after 150 ms while RunProcess waits on this one; the wait must
    // notice it and end the program.
    control.stopRequested = true;
  });
  const std::string pidFile = dir_.File("pid");
  // exec makes sleep keep the shell's pid, so the pid file names the process that must end.
  EXPECT_THROW(RunProcess("sh", {"-c", "echo $$ > " + pidFile + "; exec sleep 30"}), RunStopped);
  stopper.join();
  const pid_t pid = std::stoi(testing::ReadFileBytes(pidFile));
  EXPECT_TRUE(testing::ProcessEnded(pid));
}

TEST_F(ProcessRunnerTest, GivesUpWhenTheApplicationTerminatesAndLeavesTheProgramRunning) {
  // Reports the application as terminating from the first check on.
  SetMessagePumpHooks({.pump = {}, .terminating = [] { return true; }});
  const RunOutcome outcome = RunProcess("sleep", {"30"});
  ASSERT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.finished);
  EXPECT_FALSE(testing::ProcessEnded(outcome.pid));
  // RunHiddenAndWait gives up the same way and reports false.
  EXPECT_FALSE(RunHiddenAndWait("sleep", {"1"}, Redirected("/dev/null", "/dev/null")));

  // Once it ends, the background reaper collects it: no zombie remains.
  ASSERT_GT(outcome.pid, 0);
  kill(outcome.pid, SIGKILL);
  EXPECT_TRUE(testing::WaitUntil([&] { return testing::ProcessGone(outcome.pid); }));
}

TEST_F(ProcessRunnerTest, TimeLimitEndsAndReapsTheProgram) {
  // The 200 ms limit ends sleep by SIGTERM. finished and timedOut both hold, and ProcessGone shows
  // the program was reaped.
  const RunOutcome outcome = RunProcess("sleep", {"30"}, Limited(milliseconds(200)));
  ASSERT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.finished);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.exit.signal, SIGTERM);
  EXPECT_TRUE(testing::ProcessGone(outcome.pid));
}

TEST_F(ProcessRunnerTest, LeavesNoDescriptorOpenBehind) {
  // Counts the /proc/self/fd entries. The iterator's own descriptor is counted both times, so the
  // two counts stay comparable.
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  const auto before = openDescriptors();
  const std::string out = dir_.File("out.txt");
  // Covers separate files, one shared file, a failed start, and a 0 ms limit that ends the program
  // at once.
  RunProcess("true", {}, Redirected(out, dir_.File("err.txt")));
  RunProcess("true", {}, Redirected(out, out));
  RunProcess(dir_.File("no such program"), {}, Redirected(out, out));
  RunProcess("sleep", {"30"}, Limited(milliseconds(0)));
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace pagefold
