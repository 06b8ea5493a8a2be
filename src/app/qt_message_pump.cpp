#include "app/qt_message_pump.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

#include "util/message_pump.h"

namespace pagefold::app {
namespace {

std::atomic<bool> terminating = false;

}  // namespace

void InstallQtMessagePump() {
  terminating = false;
  SetMessagePumpHooks({
      // Work on other threads has no events of its own to handle.
      [] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
          QCoreApplication::processEvents();
        }
      },
      [] { return terminating.load(); },
  });
}

void RequestTermination() {
  terminating = true;
}

}  // namespace pagefold::app
