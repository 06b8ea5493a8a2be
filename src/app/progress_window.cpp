/*
 * Builds and drives the one progress window. A module-level unique_ptr holds the single
 * QxProgressForm: ShowProgress or ShowWaitWindow creates it on first use, CloseProgress destroys
 * it, and the other free functions do nothing while it is absent. QxProgressBar maps a
 * floating-point position onto the native 0–100 range and writes the percentage into a label that
 * covers the bar. The form stacks its shown controls from the top and sizes itself to match. A
 * one-second single-shot timer rewrites the elapsed and remaining time. Present centres and shows
 * the window and remembers the active window, which the destructor enables and activates again.
 */
#include "app/progress_window.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app_font.h"
#include "util/message_pump.h"

namespace pagefold::app {
namespace {

constexpr int kWidth = 482;
constexpr int kHeight = 116;
constexpr int kCaptionHeight = 33;
constexpr int kBarHeight = 17;
constexpr int kDetailHeight = 33;
constexpr int kTimeLineHeight = 13;
constexpr int kBorderWidth = 2;
constexpr QColor kBorderColour(0x40, 0x40, 0x40);
const char* const kIdleText = "正在处理,请稍等......";

// The one window shared by every free function below; null while none exists. Resetting it runs
// the form's destructor, which hands the focus back.
std::unique_ptr<QxProgressForm> progressWindow;

// Caption and detail labels start with the idle text; ShowProgress and ShowWaitWindow replace it
// before calling Present.
QLabel* MakeLabel(QWidget* parent, const char* name, Qt::Alignment alignment) {
  auto* label = new QLabel(QString::fromUtf8(kIdleText), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(alignment);
  return label;
}

// Enables the visible controls placed directly on the container.
void EnableChildControls(QWidget* container, bool enabled) {
  // Visits only direct children. Hidden widgets and child windows are skipped, so their enabled
  // state is left as it was.
  for (QObject* child : container->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (control != nullptr && !control->isWindow() && control->isVisible() &&
        control->parentWidget() == container) {
      control->setEnabled(enabled);
    }
  }
}

}  // namespace

// Counts whole seconds only, dropping any remainder below a second, so 1,999 ms gives "1秒" and
// 60,500 ms gives "1分钟".
std::string FormatElapsed(std::uint64_t milliseconds) {
  const std::uint64_t seconds = milliseconds / 1000;
  const std::uint64_t hours = seconds / 60 / 60;
  const std::uint64_t minutes = seconds / 60 % 60;
  std::string text;
  if (hours > 0) {
    text += std::to_string(hours) + "小时";
  }
  if (minutes > 0) {
    text += std::to_string(minutes) + "分钟";
  }
  if (seconds % 60 > 0) {
    text += std::to_string(seconds % 60) + "秒";
  }
  // Reached only below 1,000 ms, because any whole second makes at least one of the three parts
  // non-zero; 0 gives "0毫秒".
  return text.empty() ? std::to_string(milliseconds) + "毫秒" : text;
}

// The native value stays on 0–100 while the double range is kept in the fields. The bar's own text
// is hidden, and the centred translucent label shows the percentage instead.
QxProgressBar::QxProgressBar(QWidget* parent)
    : QProgressBar(parent), percent_(new QLabel(QStringLiteral("0%"), this)) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
  percent_->setAlignment(Qt::AlignCenter);
  percent_->setAttribute(Qt::WA_TranslucentBackground);
}

QString QxProgressBar::PercentText() const {
  return percent_->text();
}

void QxProgressBar::SetMinValue(double value) {
  minValue_ = value;
}

void QxProgressBar::SetMaxValue(double value) {
  maxValue_ = value;
}

void QxProgressBar::SetPositionValue(double value) {
  // An unchanged position returns here, so a new range set through SetMaxValue shows only once the
  // position differs.
  if (value == positionValue_) {
    return;
  }
  positionValue_ = value;
  // An empty range would divide by zero, so the position is stored but the bar keeps its old
  // value.
  if (maxValue_ - minValue_ == 0) {
    return;
  }
  // Halves round to even, as the default floating-point rounding does.
  const double percent =
      std::nearbyint((positionValue_ - minValue_) * 100 / (maxValue_ - minValue_));
  const int clamped = static_cast<int>(std::clamp(percent, 0.0, 100.0));
  // The label is rewritten only when the whole percentage changes, so small steps leave the text
  // alone.
  if (clamped != this->value()) {
    setValue(clamped);
    ShowPercent();
  }
}

void QxProgressBar::SetTitle(const QString& title) {
  if (title != title_) {
    title_ = title;
    ShowPercent();
  }
}

// Reads the native value, so it always shows the last clamped percentage: title "扫描" at 40 gives
// "扫描:40%".
void QxProgressBar::ShowPercent() {
  const QString percent = QString::number(value()) + QLatin1Char('%');
  percent_->setText(title_.isEmpty() ? percent : title_ + QLatin1Char(':') + percent);
}

void QxProgressBar::resizeEvent(QResizeEvent* event) {
  QProgressBar::resizeEvent(event);
  // The label is a child that covers the bar, so it has to follow every resize to stay centred.
  percent_->setGeometry(rect());
}

QxProgressForm::QxProgressForm(Bars bars, bool showDetail)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      caption_(MakeLabel(this, "Label1", Qt::AlignLeft | Qt::AlignVCenter)),
      mainBar_(new QxProgressBar(this)),
      secondBar_(new QxProgressBar(this)),
      detail_(MakeLabel(this, "Label2", Qt::AlignCenter)),
      timeLine_(new QLabel(QStringLiteral("已用时:0秒 "), this)) {
  setObjectName(QStringLiteral("f_qxprogress"));
  setFont(SongFont());
  // The desktop's window colour rather than white, so that the window stands out from the white
  // pages of a document beneath it.
  setAutoFillBackground(true);
  // The window informs only: clicks pass through and it never takes the focus.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  mainBar_->setObjectName(QStringLiteral("pbm"));
  secondBar_->setObjectName(QStringLiteral("pbd"));
  timeLine_->setObjectName(QStringLiteral("Label3"));
  timeLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  timer_.setObjectName(QStringLiteral("Timer1"));
  // Single-shot timer: UpdateTimeLine re-arms it after each update, so the next tick is counted
  // from the end of the previous one.
  timer_.setInterval(1000);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QxProgressForm::UpdateTimeLine);

  // The second bar is always hidden, so its height is never counted: 116 − 17 = 99. A window
  // without bars or a detail line ends at 99 − 17 − 33 = 49.
  int height = kHeight - kBarHeight;
  secondBar_->hide();
  if (bars == Bars::None) {
    mainBar_->hide();
    height -= kBarHeight;
  }
  if (!showDetail) {
    detail_->hide();
    height -= kDetailHeight;
  }
  // StackControls depends on the fixed width and on the hide() calls above.
  setFixedSize(kWidth, height);
  StackControls();
  // The indent keeps the caption clear of the border that is drawn over its left edge.
  caption_->setIndent(kBorderWidth + 4);

  // Drawn over the edges of the controls, so it takes no room from them.
  auto* border = new QFrame(this);
  border->setFrameStyle(QFrame::Box | QFrame::Plain);
  border->setLineWidth(kBorderWidth);
  QPalette colours = border->palette();
  colours.setColor(QPalette::WindowText, kBorderColour);
  border->setPalette(colours);
  // The border is sized once here, which is enough because the window's size is fixed.
  border->setGeometry(rect());
  // Raised last so that it lies above the controls made before it.
  border->raise();
}

QxProgressForm::~QxProgressForm() {
  // Stops the timer before teardown. QPointer turns ownerControl_ null if that window was
  // destroyed in the meantime.
  timer_.stop();
  if (ownerControl_ != nullptr) {
    EnableChildControls(ownerControl_, true);
    ownerControl_->raise();
    ownerControl_->activateWindow();
  }
}

// Hidden controls take no room, so the array order is the top-to-bottom order of the shown ones.
// For example, caption, bar and time line sit at 0, 33 and 50.
void QxProgressForm::StackControls() {
  const std::pair<QWidget*, int> controls[] = {
      {caption_, kCaptionHeight}, {mainBar_, kBarHeight},       {secondBar_, kBarHeight},
      {detail_, kDetailHeight},   {timeLine_, kTimeLineHeight},
  };
  int top = 0;
  for (const auto& [control, height] : controls) {
    if (!control->isHidden()) {
      control->setGeometry(0, top, kWidth, height);
      top += height;
    }
  }
}

void QxProgressForm::Present() {
  // Centred on the primary screen's work area; with no screen the window keeps its position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  raise();
  // The clock and the time line restart on every Present, including when an existing window is
  // reused.
  started_.start();
  timeLine_->setText(QStringLiteral("已用时:0秒 "));
  timer_.start();
  // Painted at once and the event queue pumped once, so the window is drawn before control returns
  // to the caller.
  repaint();
  PumpMessages();
  // Read after the pump. The form never activates itself, and a later Present with no other active
  // window keeps the earlier owner.
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != this) {
    ownerControl_ = active;
  }
}

void QxProgressForm::UpdateTimeLine() {
  // For example, 10,000 ms elapsed at position 25 with maximum 100 gives 10000 / 25 × 75 = 30,000
  // ms, shown as "剩余:30秒".
  const auto elapsed = static_cast<std::uint64_t>(started_.elapsed());
  QString text = QStringLiteral("已用:") + QString::fromStdString(FormatElapsed(elapsed)) + ' ';
  const double position = mainBar_->PositionValue();
  // The remaining time appears only when the bar is shown and has moved past 0, which also avoids
  // dividing by zero. A wait window shows only the elapsed time.
  if (!mainBar_->isHidden() && position > 0) {
    const double remaining =
        std::nearbyint(static_cast<double>(elapsed) / position * (mainBar_->MaxValue() - position));
    text += QStringLiteral("剩余:") +
            QString::fromStdString(
                FormatElapsed(static_cast<std::uint64_t>(std::max(remaining, 0.0)))) +
            ' ';
  }
  timeLine_->setText(text);
  timeLine_->repaint();
  timer_.start();
}

void ShowProgress(const std::string& caption, int minimumCount, bool showDetail, double mainMaximum,
                  const std::string& detail) {
  // Tiny jobs show nothing: minimumCount 5 with mainMaximum 3 returns here. A minimumCount below 1
  // counts as 1, so a maximum of 0 never shows.
  if (std::max(minimumCount, 1) > mainMaximum) {
    return;
  }
  // An existing window is reused as it was built, so one made by ShowWaitWindow keeps its bar
  // hidden and keeps its detail setting.
  if (!progressWindow) {
    progressWindow = std::make_unique<QxProgressForm>(QxProgressForm::Bars::Main, showDetail);
  }
  QxProgressBar* bar = progressWindow->MainBar();
  bar->SetMaxValue(mainMaximum);
  bar->SetPositionValue(0);
  progressWindow->Caption()->setText(QString::fromStdString(caption));
  progressWindow->Detail()->setText(QString::fromStdString(detail));
  progressWindow->Present();
}

void ShowWaitWindow(const std::string& caption, const std::string& detail, bool showDetail) {
  if (!progressWindow) {
    progressWindow = std::make_unique<QxProgressForm>(QxProgressForm::Bars::None, showDetail);
  }
  progressWindow->Caption()->setText(QString::fromStdString(caption));
  progressWindow->Detail()->setText(QString::fromStdString(detail));
  progressWindow->Present();
}

void StepProgress(bool update, double position, double maximum) {
  if (!progressWindow) {
    return;
  }
  QxProgressBar* bar = progressWindow->MainBar();
  // The position is set before the new maximum, so a maximum passed here takes effect only at the
  // next position change.
  bar->SetPositionValue(position >= 0 ? position : bar->PositionValue() + 1);
  if (maximum >= 0 && maximum != bar->MaxValue()) {
    bar->SetMaxValue(maximum);
  }
  // Raised on every step so that it stays above windows opened in the meantime.
  progressWindow->raise();
  if (update) {
    progressWindow->repaint();
    PumpMessages();
  }
}

void SetProgressCaption(const std::string& text, bool update) {
  if (!progressWindow) {
    return;
  }
  progressWindow->Caption()->setText(QString::fromStdString(text));
  if (update) {
    progressWindow->repaint();
    PumpMessages();
  }
}

void SetProgressDetail(const std::string& text, bool update) {
  if (!progressWindow) {
    return;
  }
  progressWindow->Detail()->setText(QString::fromStdString(text));
  if (update) {
    progressWindow->repaint();
    PumpMessages();
  }
}

void CloseProgress() {
  // Events are pumped on both sides of the destruction, so work queued before it and the focus
  // change it causes are handled before returning.
  PumpMessages();
  progressWindow.reset();
  PumpMessages();
}

QxProgressForm* CurrentProgressForm() {
  return progressWindow.get();
}

// Through this interface the detail line is always shown and every change is painted at once.
void QtProgressWindow::ShowWaitWindow(const std::string& caption, const std::string& detail) {
  app::ShowWaitWindow(caption, detail, true);
}

void QtProgressWindow::SetProgressCaption(const std::string& caption) {
  app::SetProgressCaption(caption, true);
}

void QtProgressWindow::SetProgressDetail(const std::string& detail) {
  app::SetProgressDetail(detail, true);
}

void QtProgressWindow::CloseProgress() {
  app::CloseProgress();
}

}  // namespace pagefold::app
