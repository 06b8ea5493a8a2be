#pragma once

#include <string>
#include <string_view>

#include "batch/log_files.h"
#include "batch/run_view.h"

namespace pagefold {

// The pass and fail logs of a run: every line filed is shown on the view and added to its log
// file, with control characters escaped (EscapedForLog), so that no name or message can split a
// line or forge one.
class RunLog {
 public:
  RunLog(RunView& view, LogFilePair files) : view_(view), files_(std::move(files)) {}

  void Pass(std::string_view line);
  void Fail(std::string_view line);
  // Appends the lines filed since the last flush to the files: a run killed after this leaves
  // its record up to here.
  void Flush();
  // Flushes and makes the files durable; raises Error ("日志文件保存失败!" + path + reason) when
  // a file does not hold every line filed.
  void Finish();

 private:
  RunView& view_;
  LogFilePair files_;
};

}  // namespace pagefold
