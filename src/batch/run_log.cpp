#include "batch/run_log.h"

#include "batch/log_text.h"

namespace pagefold {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void RunLog::Pass(std::string_view line) {
  const std::string shown = EscapedForLog(line);
  view_.AppendPassLog(shown);
  files_.Pass().Add(shown);
  files_.Pass().Add(kLineEnd);
}

void RunLog::Fail(std::string_view line) {
  const std::string shown = EscapedForLog(line);
  view_.AppendFailLog(shown);
  files_.Fail().Add(shown);
  files_.Fail().Add(kLineEnd);
}

void RunLog::Flush() {
  files_.Pass().Flush();
  files_.Fail().Flush();
}

void RunLog::Finish() {
  files_.Pass().Finish();
  files_.Fail().Finish();
}

}  // namespace pagefold
