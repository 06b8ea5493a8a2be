#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

// Finding and ending running instances of a program by its executable file. Only processes of
// the calling user count, and never the calling process itself.
namespace pagefold {

// Ids of the processes whose executable is the file at `executablePath`. Paths are compared in
// canonical form; a process whose file has since been removed or replaced still counts.
std::vector<pid_t> FindProcessesByImage(std::string_view executablePath);

// Ends every process that FindProcessesByImage lists: SIGTERM first, SIGKILL for those still
// running after a short wait. True when all of them have ended (also when there were none).
// Needs pidfds (Linux 5.3), which keep a process from being confused with a later one that
// reuses its id.
bool TerminateProcessesByImage(std::string_view executablePath);

// No process with this id exists any more (one of another user's still counts as existing).
bool ProcessHasEnded(pid_t processId);

}  // namespace pagefold
