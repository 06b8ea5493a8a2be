#include "app/qt_message_pump.h"

#include <QCoreApplication>

#include "util/message_pump.h"

namespace pagefold::app {
namespace {

bool terminating = false;

}  // namespace

void InstallQtMessagePump() {
  terminating = false;
  SetMessagePumpHooks({
      [] { QCoreApplication::processEvents(); },
      [] { return terminating; },
  });
}

void RequestTermination() {
  terminating = true;
}

}  // namespace pagefold::app
