#include "batch/log_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/error.h"
#include "util/files.h"
#include "util/system_reason.h"

namespace pagefold {
namespace {

constexpr const char* kSaveFailure = "日志文件保存失败!";
constexpr std::string_view kLogExtension = ".txt";
// Pairs tried before giving up: far more than the runs that could share a log folder.
constexpr int kMaxPairs = 64;

[[noreturn]] void RaiseSaveFailure(const std::string& path, const std::string& reason) {
  throw Error(kSaveFailure + path + " " + reason);
}

// "处理日志_合格" of "处理日志_合格.txt".
std::string_view StemOf(std::string_view name) {
  return name.substr(0, name.size() - kLogExtension.size());
}

// The log `name` of the pair with `suffix`: "处理日志_合格.txt" with "_123" is
// "处理日志_合格_123.txt".
std::string NameWithSuffix(std::string_view name, const std::string& suffix) {
  return std::string(StemOf(name)) + suffix + std::string(kLogExtension);
}

// Nothing for the usual pair, "_<pid>" for the next and "_<pid>_<n>" from the third on.
std::string PairSuffix(int attempt) {
  if (attempt == 0) {
    return "";
  }
  const std::string own = "_" + std::to_string(getpid());
  return attempt == 1 ? own : own + "_" + std::to_string(attempt);
}

// A name a log may be written under: nothing there yet, or a plain file of one link, which
// emptying loses nothing else.
bool MayWriteAt(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT;
  }
  return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// Whether `path` still names the open `file`, a plain file of one link.
bool NamesOpenFile(const std::string& path, const UniqueFd& file) {
  struct stat opened {};
  return PathNamesOpenFile(path, file.Get()) && fstat(file.Get(), &opened) == 0 &&
         S_ISREG(opened.st_mode) && opened.st_nlink == 1;
}

UniqueFd OpenForAppending(const std::string& path, int flags) {
  // Not blocking: a FIFO put at the name must not hold the run up.
  return UniqueFd(
      open(path.c_str(), flags | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
}

}  // namespace

void LogFile::Restart() {
  if (ftruncate(file_.Get(), 0) != 0) {
    RaiseSaveFailure(path_, SystemReason(errno));
  }
  pending_.clear();
  written_ = 0;
  failure_ = 0;
}

void LogFile::Flush() {
  if (pending_.empty() || !file_.Valid()) {
    return;
  }
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const ssize_t count = write(file_.Get(), rest.data(), rest.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      failure_ = count < 0 ? errno : ENOSPC;
      // What did get written is taken back; the whole text is written again next time.
      if (ftruncate(file_.Get(), written_) != 0) {
        failure_ = errno;
      }
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(count));
  }
  written_ += static_cast<off_t>(pending_.size());
  pending_.clear();
  failure_ = 0;
}

void LogFile::Finish() {
  Flush();
  if (failure_ != 0) {
    RaiseSaveFailure(path_, SystemReason(failure_));
  }
  if (fdatasync(file_.Get()) != 0) {
    RaiseSaveFailure(path_, SystemReason(errno));
  }
}

LogFilePair LogFilePair::Claim(const std::string& folder) {
  for (int attempt = 0; attempt < kMaxPairs; ++attempt) {
    const std::string suffix = PairSuffix(attempt);
    const std::string passPath = folder + NameWithSuffix(kPassLogName, suffix);
    const std::string failPath = folder + NameWithSuffix(kFailLogName, suffix);
    if (!MayWriteAt(passPath) || !MayWriteAt(failPath)) {
      continue;
    }
    UniqueFd file = OpenForAppending(passPath, O_RDWR);
    if (!file.Valid()) {
      const int code = errno;
      // Another user's log in a shared folder: this run writes a pair of its own beside it.
      if (attempt == 0 && code == EACCES && access(passPath.c_str(), F_OK) == 0) {
        continue;
      }
      RaiseSaveFailure(passPath, SystemReason(code));
    }
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || attempt == 0)) {
      // Held by a live run; or the file system has no locks, and then the usual names may be
      // another run's while a pair named with this process's id is not.
      continue;
    }
    if (!NamesOpenFile(passPath, file)) {
      continue;  // the name was given to another file meanwhile
    }
    return LogFilePair(LogFile(std::move(file), passPath), failPath, attempt == 0);
  }
  RaiseSaveFailure(folder, "没有可用的日志文件名");
}

void LogFilePair::Start() {
  pass_.Restart();
  UniqueFd file = OpenForAppending(failPath_, O_WRONLY | O_TRUNC);
  if (!file.Valid()) {
    RaiseSaveFailure(failPath_, SystemReason(errno));
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) {
    RaiseSaveFailure(failPath_, SystemReason(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    RaiseSaveFailure(failPath_, "不是普通文件");
  }
  fail_ = LogFile(std::move(file), failPath_);
}

bool IsPassLogName(std::string_view name) {
  const std::string_view usual = LogFilePair::kPassLogName;
  if (name == usual) {
    return true;
  }
  const std::string prefix = std::string(StemOf(usual)) + "_";
  if (!name.starts_with(prefix) || !name.ends_with(kLogExtension)) {
    return false;
  }
  const std::string_view suffix =
      name.substr(prefix.size(), name.size() - prefix.size() - kLogExtension.size());
  return !suffix.empty() && std::all_of(suffix.begin(), suffix.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace pagefold
