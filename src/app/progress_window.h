#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "batch/progress_window.h"

class QLabel;

// The small borderless stay-on-top window that tells the user a long operation is running: a
// caption, a bar with its percentage, a detail line and the elapsed and remaining time. At most
// one exists at a time; the free functions below show, move, retitle and close it.
namespace pagefold::app {

// "1小时2分钟5秒" for 3,725,000 ms: hours (not reduced modulo 24), minutes and seconds, each only
// when not 0; "999毫秒" when all three are 0.
std::string FormatElapsed(std::uint64_t milliseconds);

// A progress bar over a floating-point range whose percentage is written in its middle
// ("40%", or Title + ":40%" when a title is set). The native bar runs from 0 to 100.
class QxProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit QxProgressBar(QWidget* parent);

  double MinValue() const { return minValue_; }
  double MaxValue() const { return maxValue_; }
  double PositionValue() const { return positionValue_; }
  const QString& Title() const { return title_; }
  QString PercentText() const;

  // The range takes effect at the next position change.
  void SetMinValue(double value);
  void SetMaxValue(double value);
  void SetPositionValue(double value);
  void SetTitle(const QString& title);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPercent();

  QLabel* percent_;
  double minValue_ = 0;
  double maxValue_ = 100;
  double positionValue_ = 0;
  QString title_;
};

// The window itself; objectName "f_qxprogress".
class QxProgressForm : public QWidget {
  Q_OBJECT

 public:
  enum class Bars { Main, None };
  QxProgressForm(Bars bars, bool showDetail);
  ~QxProgressForm() override;

  QLabel* Caption() const { return caption_; }
  QLabel* Detail() const { return detail_; }
  QLabel* TimeLine() const { return timeLine_; }
  QxProgressBar* MainBar() const { return mainBar_; }

  // Shows the window in front of the others, restarts the time line and remembers the window
  // that was active so that it gets the focus back afterwards.
  void Present();
  void UpdateTimeLine();

 private:
  void StackControls();

  QLabel* caption_;
  QxProgressBar* mainBar_;
  QxProgressBar* secondBar_;  // part of the window's design, never shown
  QLabel* detail_;
  QLabel* timeLine_;
  QTimer timer_;
  QElapsedTimer started_;
  QPointer<QWidget> ownerControl_;
};

// Shows the window with its bar when mainMaximum >= max(minimumCount, 1); a window that is
// already shown is reused with the bar reset and the new texts.
void ShowProgress(const std::string& caption, int minimumCount, bool showDetail, double mainMaximum,
                  const std::string& detail);
// The same window without bars.
void ShowWaitWindow(const std::string& caption, const std::string& detail, bool showDetail);
// position >= 0 sets the bar, a negative one moves it one step; maximum >= 0 replaces the range's
// end. With update the window is repainted and the event queue pumped once.
void StepProgress(bool update, double position, double maximum);
void SetProgressCaption(const std::string& text, bool update);
void SetProgressDetail(const std::string& text, bool update);
void CloseProgress();

// The window shown now, or nothing.
QxProgressForm* CurrentProgressForm();

// The progress window as the folder scan and the multi-page TIFF tool see it.
class QtProgressWindow : public ProgressWindow {
 public:
  void ShowWaitWindow(const std::string& caption, const std::string& detail) override;
  void SetProgressCaption(const std::string& caption) override;
  void SetProgressDetail(const std::string& detail) override;
  void CloseProgress() override;
};

}  // namespace pagefold::app
