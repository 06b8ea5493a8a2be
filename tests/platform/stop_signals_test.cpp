#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "process_checks.h"

namespace pagefold {
namespace {

using testing::WaitUntil;

bool Blocked(int number) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, number) == 1;
}

class StopSignalsTest : public ::testing::TestWithParam<int> {};

// The signal is sent to the whole process, as a terminal or `kill` sends it; a thread started
// afterwards must not take it with its default action, which would end the test.
TEST_P(StopSignalsTest, TheFirstSignalCallsTheStopActionOnceAndIsRemembered) {
  const int number = GetParam();
  StopSignals signals;
  std::atomic<int> calls = 0;
  const StopAction action(signals, [&calls] { ++calls; });
  std::thread bystander([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  EXPECT_EQ(signals.Received(), 0);
  ASSERT_EQ(kill(getpid(), number), 0);
  EXPECT_TRUE(WaitUntil([&] { return calls.load() > 0; }));
  bystander.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(signals.Received(), number);
}

TEST_P(StopSignalsTest, ASignalBeforeTheActionIsHandedToItWhenItIsPutInPlace) {
  const int number = GetParam();
  StopSignals signals;
  ASSERT_EQ(kill(getpid(), number), 0);
  ASSERT_TRUE(WaitUntil([&] { return signals.Received() != 0; }));
  int calls = 0;
  {
    const StopAction action(signals, [&calls] { ++calls; });
    EXPECT_EQ(calls, 1) << "called at once, on this thread";
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(signals.Received(), number);
}

// Asked twice, the sender will not wait: the process ends as the signal ends it.
TEST_P(StopSignalsTest, ASecondSignalEndsTheProcessAtOnce) {
  const int number = GetParam();
  EXPECT_EXIT(
      {
        StopSignals signals;
        kill(getpid(), number);
        WaitUntil([&] { return signals.Received() != 0; });
        kill(getpid(), number);
        std::this_thread::sleep_for(std::chrono::seconds(30));
        _exit(0);
      },
      ::testing::KilledBySignal(number), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "INT" : "TERM"; });

TEST(StopSignalsTest, AnActionThatEndedIsNotCalled) {
  StopSignals signals;
  int calls = 0;
  {
    const StopAction action(signals, [&calls] { ++calls; });
  }
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return signals.Received() != 0; }));
  EXPECT_EQ(calls, 0);
}

// A script's background job starts with SIGINT ignored: it must stay so, and a SIGTERM still
// stops the run. The exit code tells which signal was taken.
TEST(StopSignalsTest, ASignalIgnoredAtTheStartStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_IGN);
        StopSignals signals;
        kill(getpid(), SIGINT);
        kill(getpid(), SIGTERM);
        WaitUntil([&] { return signals.Received() != 0; });
        _exit(signals.Received());
      },
      ::testing::ExitedWithCode(SIGTERM), "");
}

// The tools a run starts must end when asked to, though the run's own threads block the signals.
TEST(StopSignalsTest, AChildStartedMeanwhileIsEndedBySigterm) {
  const StopSignals signals;
  ChildProcess child = ChildProcess::Start("/bin/sh", {"-c", "kill -TERM $$; sleep 30; exit 0"});
  std::optional<ExitStatus> status;
  ASSERT_TRUE(WaitUntil([&] { return (status = child.WaitFor(std::chrono::milliseconds(100))); },
                        std::chrono::seconds(20)));
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_EQ(signals.Received(), 0) << "the child's signal is not ours";
}

TEST(StopSignalsTest, TheSignalsActAsBeforeOnceItEnds) {
  ASSERT_FALSE(Blocked(SIGINT));
  ASSERT_FALSE(Blocked(SIGTERM));
  {
    const StopSignals signals;
    EXPECT_TRUE(Blocked(SIGINT));
    EXPECT_TRUE(Blocked(SIGTERM));
  }
  EXPECT_FALSE(Blocked(SIGINT));
  EXPECT_FALSE(Blocked(SIGTERM));
}

}  // namespace
}  // namespace pagefold
