/*
 * Sends each result line, escaped once, to the view and to the matching log file, so both show the
 * same text.
 */
#include "batch/run_log.h"

#include "batch/log_text.h"

namespace pagefold {
namespace {

// Lines end with CR LF; RecordedPasses::AddLog drops the CR again when it reads them.
constexpr std::string_view kLineEnd = "\r\n";

void AddLine(LogFile& file, const std::string& shown) {
  file.Add(shown);
  file.Add(kLineEnd);
}

}  // namespace

void RunLog::Pass(std::string_view line) {
  const std::string shown = EscapedForLog(line);
  view_.AppendPassLog(shown);
  AddLine(files_.Pass(), shown);
}

void RunLog::Fail(std::string_view line) {
  const std::string shown = EscapedForLog(line);
  view_.AppendFailLog(shown);
  AddLine(files_.Fail(), shown);
}

void RunLog::Flush() {
  files_.Pass().Flush();
  files_.Fail().Flush();
}

// The pass log is finished first; if it raises, the fail log is not finished.
void RunLog::Finish() {
  files_.Pass().Finish();
  files_.Fail().Finish();
}

}  // namespace pagefold
