/*
 * Implements the shared file and folder helpers over POSIX calls and std::filesystem; the
 * functions keep no state between calls. Write protection here means the owner's write bit:
 * IsWriteProtected tests it, SetReadOnlyFlag changes it and DeleteFileRetry clears it before
 * unlinking. The slower steps pump messages in between, and DeleteFileRetry sleeps kRetryPause
 * between attempts.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <chrono>
#include <filesystem>
#include <thread>

#include "util/error.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(100);

bool IsWriteProtected(const struct stat& info) {
  return (info.st_mode & S_IWUSR) == 0;
}

}  // namespace

bool PathExists(std::string_view path) {
  const std::string text(path);
  if (text.empty()) {
    return false;
  }
  struct stat info {};
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(text.c_str(), &info) == 0;
}

std::optional<FileIdentity> IdentityOf(std::string_view path) {
  struct stat info {};
  // stat follows links, so a dangling link yields nothing.
  if (path.empty() || stat(std::string(path).c_str(), &info) != 0) {
    return std::nullopt;
  }
  return FileIdentity{info.st_dev, info.st_ino};
}

bool PathNamesOpenFile(std::string_view path, int fd) {
  struct stat named {};
  struct stat opened {};
  // Compares device and inode rather than names: a file renamed over the path after opening has
  // another inode and gives false.
  return lstat(std::string(path).c_str(), &named) == 0 && fstat(fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void RequireReadableFile(std::string_view path) {
  const std::string text(path);
  // Opening the file tests access as the process really has it; a folder can also be opened
  // read-only, hence the separate check below.
  const UniqueFd file(open(text.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file.Valid() || fstat(file.Get(), &info) != 0) {
    throw Error("文件无法读取!" + text + " " + std::system_category().message(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    throw Error("文件无法读取!" + text + " " + std::system_category().message(EISDIR));
  }
}

std::int64_t FileSizeOf(std::string_view path, bool zeroWhenMissing) {
  struct stat info {};
  if (path.empty() || stat(std::string(path).c_str(), &info) != 0) {
    return zeroWhenMissing ? 0 : -1;
  }
  // A folder reports 0 rather than the size of its directory entry.
  return S_ISDIR(info.st_mode) ? 0 : static_cast<std::int64_t>(info.st_size);
}

bool SetReadOnlyFlag(std::string_view path, bool readOnly) {
  if (!PathExists(path)) {
    return false;
  }
  const std::string text(path);
  struct stat info {};
  if (stat(text.c_str(), &info) != 0) {
    return false;
  }
  const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
  // Making a file read-only clears all three write bits, but clearing protection restores only the
  // owner's bit.
  const mode_t wanted = readOnly ? (info.st_mode & ~writeBits) : (info.st_mode | S_IWUSR);
  // The chmod result is not checked; the stat below decides the return value.
  chmod(text.c_str(), wanted & 07777);
  if (stat(text.c_str(), &info) != 0) {
    return false;
  }
  return IsWriteProtected(info) == readOnly;
}

bool DeleteFileRetry(std::string_view path, bool raise, int attempts) {
  const std::string target(path);
  if (target.empty() || !PathExists(target)) {
    return true;
  }
  for (int attempt = 1;; ++attempt) {
    PumpMessages();
    struct stat info {};
    if (stat(target.c_str(), &info) == 0 && IsWriteProtected(info)) {
      SetReadOnlyFlag(target, false);
    }
    PumpMessages();
    unlink(target.c_str());
    PumpMessages();
    // Success is judged by the path being gone, not by unlink's result, so a file removed by
    // another process also counts.
    if (!PathExists(target)) {
      return true;
    }
    // With the default 3 attempts the loop sleeps twice, about 200 ms in all, before giving up.
    if (attempt >= attempts) {
      break;
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  if (raise) {
    throw Error("文件删除失败\r\n" + target);
  }
  return false;
}

bool DeleteFolderTree(std::string_view folder) {
  const std::string target(folder);
  std::error_code error;
  // A missing path or a plain file is left alone and reported as true.
  if (target.empty() || !std::filesystem::is_directory(target, error)) {
    return true;
  }
  std::filesystem::remove_all(target, error);
  PumpMessages();
  return !std::filesystem::exists(target, error);
}

bool CreateFolder(std::string_view folder) {
  const std::string target(folder);
  if (Trim(target).empty()) {
    throw Error("目录为空!");
  }
  std::error_code error;
  // The error from create_directories only feeds the message; the is_directory check after it
  // decides, so a folder another process made meanwhile still counts as success.
  if (std::filesystem::is_directory(target, error)) {
    return true;
  }
  std::filesystem::create_directories(target, error);
  PumpMessages();
  std::error_code checkError;
  if (std::filesystem::is_directory(target, checkError)) {
    return true;
  }
  throw Error("目录不能被建立!\r\n" + target + (error ? " " + error.message() : std::string()));
}

void EnsureFolderOf(std::string_view filePath) {
  CreateFolder(FolderOfPath(filePath));
}

}  // namespace pagefold
