#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process.h"

// Running an external program to its end while the user interface stays responsive.
namespace pagefold {

struct RunOptions {
  StandardStreams streams;
  // Without a limit the wait lasts as long as the program runs.
  std::optional<std::chrono::milliseconds> timeLimit;
};

struct RunOutcome {
  bool started = false;
  int startError = 0;     // errno value when not started
  pid_t pid = -1;         // when started
  bool finished = false;  // the program has ended and been reaped
  bool timedOut = false;  // it was ended by us when the time limit ran out
  ExitStatus exit;        // how it ended, when finished
};

// Starts `program` with `arguments` (an argument vector, no shell) and waits for it in slices
// of 100 ms, pumping the message queue between slices. When the application is terminating the
// wait is given up and the program left running until this process ends (ChildProcess). When
// the time limit runs out the program's process group is ended. When the run that this thread
// works for is asked to stop, the program's process group is ended and RunStopped raised.
RunOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});

// True when the program was started and has ended, whatever its exit status.
bool RunHiddenAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options = {});

}  // namespace pagefold
