#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace pagefold {
namespace {

[[noreturn]] void ThrowSystemError(int code, const std::string& path) {
  throw std::system_error(code, std::generic_category(), path);
}

bool IsOwnFolder(const char* path) {
  struct stat info {};
  return path != nullptr && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid();
}

}  // namespace

std::string InstanceLock::LockFilePath(std::string_view name) {
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  if (IsOwnFolder(runtimeFolder)) {
    std::string folder(runtimeFolder);
    if (!folder.ends_with('/')) {
      folder += '/';
    }
    return folder + std::string(name) + ".lock";
  }
  return "/tmp/" + std::string(name) + "-" + std::to_string(geteuid()) + ".lock";
}

std::optional<InstanceLock> InstanceLock::TryAcquire(std::string_view name) {
  std::string path = LockFilePath(name);
  // In a shared folder such as /tmp, a link or a file planted by someone else must not be used.
  UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.Valid()) {
    ThrowSystemError(errno, path);
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) {
    ThrowSystemError(errno, path);
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    ThrowSystemError(EPERM, path);
  }
  if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return std::nullopt;
    }
    ThrowSystemError(errno, path);
  }
  return InstanceLock(std::move(file), std::move(path));
}

}  // namespace pagefold
