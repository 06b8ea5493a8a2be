#pragma once

#include <string>

namespace pagefold {

// The small stay-on-top window that long searches and builds show. The window front end
// implements it; the command line shows a progress line instead, and tests record the calls.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // Shows the window with a caption and a detail line but no progress bar.
  virtual void ShowWaitWindow(const std::string& caption, const std::string& detail) = 0;
  virtual void SetProgressCaption(const std::string& caption) = 0;
  virtual void SetProgressDetail(const std::string& detail) = 0;
  virtual void CloseProgress() = 0;
};

}  // namespace pagefold
