/*
 * Keeps one process-wide hooks object in a function-local static; each call reads it and does
 * nothing when the hook it needs is empty.
 */
#include "util/message_pump.h"

#include <utility>

namespace pagefold {
namespace {

MessagePumpHooks& Hooks() {
  static MessagePumpHooks hooks;
  return hooks;
}

}  // namespace

void SetMessagePumpHooks(MessagePumpHooks hooks) {
  Hooks() = std::move(hooks);
}

void PumpMessages() {
  if (Hooks().pump) {
    Hooks().pump();
  }
}

bool ApplicationTerminating() {
  return Hooks().terminating && Hooks().terminating();
}

}  // namespace pagefold
