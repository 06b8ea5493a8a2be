#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/unique_handles.h"

namespace pagefold {

// A lock that only one process of the user can hold at a time: an advisory lock (flock) on a
// lock file named after the lock. The kernel releases it when its holder ends, however it ends.
class InstanceLock {
 public:
  // "<name>.lock" in $XDG_RUNTIME_DIR when that is a folder of the user's own that nobody else
  // may write to, otherwise in /tmp/<name>-<uid>/, a folder made for the user alone. Raises
  // Error ("单实例锁不可用!\r\n" + path + reason) when that folder cannot be made or is not
  // private.
  static std::string LockFilePath(std::string_view name);

  // Takes the lock, or nothing when another holder has it. Raises Error as LockFilePath does
  // when the lock file cannot be opened or locked, or is not a plain file of the user's own.
  static std::optional<InstanceLock> TryAcquire(std::string_view name);

  InstanceLock(InstanceLock&&) noexcept = default;
  InstanceLock& operator=(InstanceLock&&) noexcept = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Releases the lock. The file stays: removing it could let two processes lock different files.
  ~InstanceLock() = default;

  const std::string& Path() const { return path_; }

 private:
  InstanceLock(UniqueFd file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  UniqueFd file_;
  std::string path_;
};

}  // namespace pagefold
