#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Where running programs live on disk, as the kernel reports it under /proc.
namespace pagefold {

// The executable file of process `pid`, without the " (deleted)" mark that the kernel appends
// when the file has been removed or replaced since the process started. Nothing when the process
// is gone or its link cannot be read (another user's process, a kernel thread).
std::optional<std::string> ExecutablePathOf(pid_t pid);

// The running program's own executable file. Throws std::system_error when it cannot be read.
std::string ExecutablePath();

// The folder of the running program's executable, ending in "/".
std::string ExeFolder();

}  // namespace pagefold
