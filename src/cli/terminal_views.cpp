#include "cli/terminal_views.h"

#include <unistd.h>

#include <iostream>

namespace pagefold::cli {
namespace {

constexpr const char* kClearLine = "\r\033[K";

std::string MinutesAndSeconds(std::chrono::seconds duration) {
  const long long total = duration.count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

}  // namespace

TerminalRunView::TerminalRunView(ConversionOptions options)
    : options_(std::move(options)), terminal_(isatty(STDERR_FILENO) == 1) {}

void TerminalRunView::AppendPassLog(const std::string& line) {
  ClearProgressLine();
  std::cout << line << '\n' << std::flush;
}

void TerminalRunView::AppendFailLog(const std::string& line) {
  ClearProgressLine();
  anyFailLine_ = true;
  std::cout << line << '\n' << std::flush;
}

void TerminalRunView::ResetStatus() {
  ClearProgressLine();
}

void TerminalRunView::SetProgressMaximum(int maximum) {
  maximum_ = maximum;
  started_ = std::chrono::steady_clock::now();
}

void TerminalRunView::SetProgressPosition(int position) {
  if (!terminal_ || position <= 0 || maximum_ <= 0) {
    return;
  }
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const auto elapsed = duration_cast<seconds>(std::chrono::steady_clock::now() - started_);
  // Images finished so far: all before the one now starting.
  const int done = position - 1;
  const auto remaining =
      done > 0 ? seconds(elapsed.count() * (maximum_ - done) / done) : seconds(0);
  std::cerr << kClearLine << "image " << position << " of " << maximum_ << ", elapsed "
            << MinutesAndSeconds(elapsed) << ", remaining "
            << (done > 0 ? MinutesAndSeconds(remaining) : std::string("--:--")) << std::flush;
  progressShown_ = true;
}

void TerminalRunView::ShowNotice(const std::string& text) {
  ClearProgressLine();
  std::cerr << "提示: " << text << '\n';
}

void TerminalRunView::ClearProgressLine() {
  if (progressShown_) {
    std::cerr << kClearLine << std::flush;
    progressShown_ = false;
  }
}

TerminalProgress::TerminalProgress() : terminal_(isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::ShowWaitWindow(const std::string&, const std::string& detail) {
  SetProgressDetail(detail);
}

void TerminalProgress::SetProgressDetail(const std::string& detail) {
  if (terminal_) {
    std::cerr << kClearLine << detail << std::flush;
  }
}

void TerminalProgress::CloseProgress() {
  if (terminal_) {
    std::cerr << kClearLine << std::flush;
  }
}

}  // namespace pagefold::cli
