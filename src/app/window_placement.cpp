#include "app/window_placement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace pagefold::app {
namespace {

// What the window manager adds around the window; nothing until it has placed the window.
QMargins FrameOf(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

void Fit(QWidget* window, const QMargins& frame) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) {
    return;
  }
  window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  window->setGeometry(screen->availableGeometry().marginsRemoved(frame));
}

// Lives as a child of the window and watches it and its native window; the frame shows up in
// the first move, resize, expose or activation after the window manager has taken the window.
class FrameWatcher : public QObject {
 public:
  FrameWatcher(QWidget* window, const QMargins& fitted)
      : QObject(window), window_(window), fitted_(fitted) {
    window_->installEventFilter(this);
    Watch();
  }

  void Refit() {
    fitted_ = FrameOf(window_);
    Fit(window_, fitted_);
    Watch();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    Watch();
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Expose:
      case QEvent::Show:
      case QEvent::WindowActivate:
        // A window the user maximised has the frame of that state and stays as it is.
        if (!(window_->windowState() &
              (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) &&
            FrameOf(window_) != fitted_) {
          Refit();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The native window exists from the first showing on; expose events go to it alone.
  void Watch() {
    if (QWindow* native = window_->windowHandle(); native != nullptr && native != watched_) {
      native->installEventFilter(this);
      watched_ = native;
    }
  }

  QWidget* window_;
  QMargins fitted_;
  QWindow* watched_ = nullptr;
};

}  // namespace

void FitToWorkArea(QWidget* window) {
  for (QObject* child : window->children()) {
    if (auto* watcher = dynamic_cast<FrameWatcher*>(child)) {
      watcher->Refit();
      return;
    }
  }
  const QMargins frame = FrameOf(window);
  Fit(window, frame);
  new FrameWatcher(window, frame);
}

}  // namespace pagefold::app
