/*
 * Serves as the terminal front end of batch runs. TerminalRunView writes log lines to standard
 * output, and notices and a one-line progress to standard error, rewriting that line in place only
 * when standard error is a terminal. It tracks whether a progress line is shown, so other output
 * clears it first, and whether any fail line was printed. TerminalProgress writes wait details on
 * that line.
 */
#include "cli/terminal_views.h"

#include <unistd.h>

#include <charconv>
#include <iostream>

namespace pagefold::cli {
namespace {

// Carriage return, then the ANSI erase to end of line.
constexpr const char* kClearLine = "\r\033[K";

std::string MinutesAndSeconds(std::chrono::seconds duration) {
  const long long total = duration.count();
  char text[32];
  // 125 seconds gives "2:05"; minutes are not folded into hours.
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

std::string OneDecimal(double value) {
  char text[32];
  const auto [end, error] =
      std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, 1);
  // "?" when the number does not fit the buffer.
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

std::string ProgressLineText(int done, int total, std::chrono::duration<double> elapsed) {
  using std::chrono::seconds;
  // A rate needs one finished image and a nonzero elapsed time, or the division below would be by
  // zero.
  const bool measured = done > 0 && elapsed.count() > 0;
  const double perSecond = measured ? done / elapsed.count() : 0;
  std::string rate = "--";
  std::string remaining = "--:--";
  if (measured) {
    // Below one image a second the rate is shown per minute: 0.25/s gives "15.0 images/min".
    // Remaining is truncated: 10 of 50 done in 20 s gives 0.5/s and 80 s, "1:20".
    rate = perSecond >= 1 ? OneDecimal(perSecond) + " images/s"
                          : OneDecimal(perSecond * 60) + " images/min";
    remaining = MinutesAndSeconds(seconds(static_cast<long long>((total - done) / perSecond)));
  }
  return std::to_string(done) + " of " + std::to_string(total) + " images done, " + rate +
         ", elapsed " + MinutesAndSeconds(std::chrono::duration_cast<seconds>(elapsed)) +
         ", remaining " + remaining;
}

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
  // The clock restarts with each maximum, so the rate counts from the run's start.
  started_ = std::chrono::steady_clock::now();
}

void TerminalRunView::SetProgressPosition(int position) {
  // Position 1 means image 1 is under way and none are finished.
  if (!terminal_ || position <= 0 || maximum_ <= 0) {
    return;
  }
  // Images finished so far: all before the position, whose image is under way.
  std::cerr << kClearLine
            << ProgressLineText(position - 1, maximum_, std::chrono::steady_clock::now() - started_)
            << std::flush;
  progressShown_ = true;
}

void TerminalRunView::ShowNotice(const std::string& text) {
  ClearProgressLine();
  std::cerr << "提示: " << text << '\n';
}

// Cleared only when one is shown, so output to a pipe gets no escape codes.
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
