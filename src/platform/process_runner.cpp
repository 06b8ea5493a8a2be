/*
 * Starts a program and waits for it in slices of at most 100 ms, pumping the message queue between
 * them. After each slice that has not ended the program, the checks come in a fixed order: a stop
 * request, then the application ending, then the time limit. RunHiddenAndWait reduces the outcome
 * to whether the program both started and ended.
 */
#include "platform/process_runner.h"

#include <algorithm>
#include <system_error>

#include "util/message_pump.h"
#include "util/run_control.h"

namespace pagefold {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(100);
constexpr auto kTerminationGrace = std::chrono::milliseconds(300);

}  // namespace

RunOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  RunOutcome outcome;
  ChildProcess child;
  try {
    child = ChildProcess::Start(program, arguments, options.streams);
  } catch (const std::system_error& error) {
    outcome.startError = error.code().value();
    return outcome;
  }
  outcome.started = true;
  outcome.pid = child.Pid();

  const Clock::time_point started = Clock::now();
  for (;;) {
    std::chrono::milliseconds slice = kWaitSlice;
    if (options.timeLimit) {
      // Rounded up to whole milliseconds and clamped to 0..100 ms, so no slice waits past the
      // limit. For example, with a 250 ms limit and 230 ms gone, the slice is 20 ms; once the
      // limit has passed, the slice is 0 and WaitFor only polls.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(started + *options.timeLimit - Clock::now());
      slice = std::clamp(left, std::chrono::milliseconds(0), kWaitSlice);
    }
    if (std::optional<ExitStatus> status = child.WaitFor(slice)) {
      outcome.finished = true;
      outcome.exit = *status;
      return outcome;
    }
    PumpMessages();
    if (StopRequested()) {
      child.Terminate(kTerminationGrace);
      // The outcome is dropped here; callers see only the exception.
      throw RunStopped();
    }
    if (ApplicationTerminating()) {
      // Returns with started true and finished false, so RunHiddenAndWait reports false.
      child.Detach();
      return outcome;
    }
    // Checked after the wait, so a program that ends within the last slice counts as finished and
    // not as timed out.
    if (options.timeLimit && Clock::now() - started >= *options.timeLimit) {
      outcome.exit = child.Terminate(kTerminationGrace);
      outcome.finished = true;
      outcome.timedOut = true;
      return outcome;
    }
  }
}

bool RunHiddenAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
  const RunOutcome outcome = RunProcess(program, arguments, options);
  return outcome.started && outcome.finished;
}

}  // namespace pagefold
