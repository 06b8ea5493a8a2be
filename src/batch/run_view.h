#pragma once

#include <string>

#include "engine/conversion_options.h"

namespace pagefold {

// The log pages of the main window, by their index in its page control.
enum class LogPage { Pass = 1, Fail = 2 };

// What a conversion run needs from the front end that started it: the option controls, the two
// log lists, the progress bar, the status line, the log pages and the notice box. The window
// and the command line each implement it.
class RunView {
 public:
  virtual ~RunView() = default;
  // The options as the controls hold them now; read again for every image.
  virtual ConversionOptions ReadOptions() = 0;
  virtual void ClearLogs() = 0;
  virtual void AppendPassLog(const std::string& line) = 0;
  virtual void AppendFailLog(const std::string& line) = 0;
  virtual void ShowLogPage(LogPage page) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void ResetStatus() = 0;  // back to the idle text
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // How far the image at the current position has got, from 0 to 1, where the conversion can
  // tell; called often, from the thread the run works on.
  virtual void SetItemProgress(double /*done*/) {}
  virtual void ShowNotice(const std::string& text) = 0;
};

}  // namespace pagefold
