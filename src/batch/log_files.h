#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "util/unique_handles.h"

namespace pagefold {

// One log file of a run, written by appending: what was added since the last flush goes to the
// end of the file at once, so the file grows with the run and a run that is killed leaves its
// lines up to the last flush. A flush that fails (no space, say) is undone to the last whole
// flush and its text kept for the next one, so the file never holds part of what was added.
class LogFile {
 public:
  LogFile() = default;
  LogFile(UniqueFd file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // Empties the file; raises Error ("日志文件保存失败!" + path + reason) when it cannot.
  void Restart();
  void Add(std::string_view text) { pending_ += text; }
  void Flush();
  // Flushes and syncs; raises Error as Restart does when the file does not hold everything added.
  void Finish();

 private:
  UniqueFd file_;
  std::string path_;
  std::string pending_;
  off_t written_ = 0;  // the file's size after the last flush that succeeded
  int failure_ = 0;    // the error number of the last flush that failed, 0 after one succeeds
};

// The pass and fail logs of one run in the log folder: "处理日志_合格.txt" and
// "处理日志_不合格.txt", or, while a live run holds those, a pair named with this process's id
// ("处理日志_合格_<pid>.txt"). A run holds its pair by an advisory lock (flock) on its pass log for
// as long as the pair lives; the system releases it however the run ends, so a pair held by a run
// that died is free again.
class LogFilePair {
 public:
  static constexpr const char* kPassLogName = "处理日志_合格.txt";
  static constexpr const char* kFailLogName = "处理日志_不合格.txt";

  // Takes the first free pair in `folder` (ending in "/"): the usual names, then "_<pid>", then
  // "_<pid>_2" and on. A name that is not a plain file of one link (a link, a folder, a file
  // linked elsewhere) is left alone and the next pair taken. Nothing is emptied yet. Raises
  // Error ("日志文件保存失败!" + path + reason) when no pair can be opened.
  static LogFilePair Claim(const std::string& folder);

  // Whether this pair has the usual names.
  bool UsualNames() const { return usualNames_; }
  const std::string& PassPath() const { return pass_.Path(); }
  const std::string& FailPath() const { return failPath_; }
  // Empties both files: from now on they hold this run's lines only.
  void Start();

  LogFile& Pass() { return pass_; }
  LogFile& Fail() { return fail_; }

 private:
  LogFilePair(LogFile pass, std::string failPath, bool usualNames)
      : pass_(std::move(pass)), failPath_(std::move(failPath)), usualNames_(usualNames) {}

  LogFile pass_;  // holds the lock
  LogFile fail_;  // opened by Start
  std::string failPath_;
  bool usualNames_;
};

// Whether `name` is the name of a pass log that LogFilePair writes, of whichever run.
bool IsPassLogName(std::string_view name);

}  // namespace pagefold
