#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "util/error.h"

namespace pagefold {
namespace {

constexpr const char* kLockFailure = "单实例锁不可用!\r\n";

[[noreturn]] void RaiseLockFailure(const std::string& path, const std::string& reason) {
  throw Error(kLockFailure + path + " " + reason);
}

// A folder of the user's own that nobody else may write to (lstat: a link does not count).
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return path.starts_with('/') && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// /tmp/<name>-<uid>/, made for the user alone when it is not there yet.
std::string PrivateFolderInTmp(std::string_view name) {
  const std::string folder = "/tmp/" + std::string(name) + "-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    RaiseLockFailure(folder, std::system_category().message(errno));
  }
  if (!IsPrivateFolder(folder)) {
    RaiseLockFailure(folder, "文件夹不属于当前用户或可被他人写入");
  }
  return folder + "/";
}

}  // namespace

std::string InstanceLock::LockFilePath(std::string_view name) {
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeFolder != nullptr && IsPrivateFolder(runtimeFolder)) {
    std::string folder(runtimeFolder);
    if (!folder.ends_with('/')) {
      folder += '/';
    }
    return folder + std::string(name) + ".lock";
  }
  return PrivateFolderInTmp(name) + std::string(name) + ".lock";
}

std::optional<InstanceLock> InstanceLock::TryAcquire(std::string_view name) {
  std::string path = LockFilePath(name);
  // Only a plain file of the user's own is locked: not a link, a folder or someone else's file.
  UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.Valid()) {
    RaiseLockFailure(path, std::system_category().message(errno));
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) {
    RaiseLockFailure(path, std::system_category().message(errno));
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    RaiseLockFailure(path, "文件不属于当前用户");
  }
  if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return std::nullopt;
    }
    RaiseLockFailure(path, std::system_category().message(errno));
  }
  return InstanceLock(std::move(file), std::move(path));
}

}  // namespace pagefold
