#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// Process file descriptors (Linux 5.3 and later). They are called through syscall() because the
// C library of Debian 12 declares its wrappers without C linkage, so C++ cannot link to them.
namespace pagefold {

// A close-on-exec descriptor that refers to process `pid` for as long as it is open, whatever
// later process reuses the id; -1 with errno set on failure.
inline int OpenPidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

inline int SendSignalByPidFd(int pidFd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0));
}

}  // namespace pagefold
