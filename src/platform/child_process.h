#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "util/unique_handles.h"

namespace pagefold {

// Where a child's standard output and error go. Standard input always reads /dev/null.
struct StandardStreams {
  std::string outputPath;  // created or truncated; empty: inherited from this process
  std::string errorPath;   // the same; may name the output file, then both share it
};

// How a child process ended.
struct ExitStatus {
  bool exited = false;  // ended by exit(); otherwise by a signal, or reaped elsewhere
  int exitCode = -1;    // when exited
  int signal = 0;       // the signal that ended it, 0 when it exited
};

// Owns one started child process until it has been reaped. The child leads a process group of
// its own, so ending it also ends whatever it started and still runs. The kernel kills the child
// (SIGKILL) when the thread that started it ends, so a killed program leaves no tool running on
// unowned; start children only from threads that outlive them.
class ChildProcess {
 public:
  // Starts `program` (searched on PATH when the name has no "/") with `arguments` after its
  // name, without a shell. Throws std::system_error when an output file cannot be opened or
  // the program cannot be started (not found, not executable, exec failed); once it returns,
  // the program runs.
  static ChildProcess Start(const std::string& program, const std::vector<std::string>& arguments,
                            const StandardStreams& streams = {});

  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is ended as by Terminate.
  ~ChildProcess();

  // The child's process id, kept after it has been reaped; -1 when none was started or it was
  // detached.
  pid_t Pid() const { return pid_; }

  // Waits up to `limit` for the child to end and reaps it. Its status once it has ended,
  // nothing while it still runs.
  std::optional<ExitStatus> WaitFor(std::chrono::milliseconds limit);

  // Asks the process group to end (SIGTERM), kills what is left after `grace` (SIGKILL) and
  // reaps the child.
  ExitStatus Terminate(std::chrono::milliseconds grace);

  // Lets the child run on unowned until it ends or the starting thread does; a background thread
  // reaps it when it ends, so that it does not linger as a zombie.
  void Detach();

 private:
  bool HasEnded() const;
  void AwaitEnd(std::chrono::milliseconds limit) const;
  ExitStatus Reap();
  void EndIfRunning() noexcept;

  pid_t pid_ = -1;
  UniqueFd pidFd_;  // readable once the child has ended; invalid where the kernel lacks pidfds
  std::optional<ExitStatus> status_;
};

}  // namespace pagefold
