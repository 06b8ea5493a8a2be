/*
 * Finds a process's executable file by reading its /proc/<pid>/exe link, growing the buffer until
 * the whole target fits; the running program's own path and folder are built on that.
 */
#include "platform/executable_path.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/path_text.h"

namespace pagefold {
namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::optional<std::string> ReadLink(const std::string& link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length < 0) {
      return std::nullopt;
    }
    // readlink fills the buffer without a terminating zero, and a result as long as the buffer
    // (256 bytes, then 512, and so on) may be cut off, so only a shorter result is complete.
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    // The link may have been cut off at the buffer's end; read again with more room.
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::optional<std::string> ExecutablePathOf(pid_t pid) {
  std::optional<std::string> path = ReadLink("/proc/" + std::to_string(pid) + "/exe");
  if (path && path->ends_with(kDeletedMark)) {
    path->resize(path->size() - kDeletedMark.size());
  }
  return path;
}

std::string ExecutablePath() {
  std::optional<std::string> path = ExecutablePathOf(getpid());
  if (!path) {
    throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
  }
  return *path;
}

std::string ExeFolder() {
  return FolderOfPath(ExecutablePath());
}

}  // namespace pagefold
