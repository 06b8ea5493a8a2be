#pragma once

#include <chrono>
#include <string>

#include "batch/progress_window.h"
#include "batch/run_view.h"

namespace pagefold::cli {

// The progress line of a run: images done of the total, the rate (per second, or per minute
// below one a second), the time so far and the time still needed at that rate.
std::string ProgressLineText(int done, int total, std::chrono::duration<double> elapsed);

// A run as the command line shows it: log lines on standard output as they are added, notices
// and a progress line on standard error (the progress line only while a terminal is attached).
class TerminalRunView : public RunView {
 public:
  explicit TerminalRunView(ConversionOptions options);

  ConversionOptions ReadOptions() override { return options_; }
  void ClearLogs() override {}
  void AppendPassLog(const std::string& line) override;
  void AppendFailLog(const std::string& line) override;
  void ShowLogPage(LogPage) override {}
  void SetStatus(const std::string&) override {}
  void ResetStatus() override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  void ShowNotice(const std::string& text) override;

  bool AnyFailLine() const { return anyFailLine_; }

 private:
  void ClearProgressLine();

  ConversionOptions options_;
  bool terminal_;
  bool progressShown_ = false;
  int maximum_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool anyFailLine_ = false;
};

// The folder scan's progress as a line on standard error, while a terminal is attached.
class TerminalProgress : public ProgressWindow {
 public:
  TerminalProgress();
  void ShowWaitWindow(const std::string& caption, const std::string& detail) override;
  void SetProgressCaption(const std::string&) override {}
  void SetProgressDetail(const std::string& detail) override;
  void CloseProgress() override;

 private:
  bool terminal_;
};

}  // namespace pagefold::cli
