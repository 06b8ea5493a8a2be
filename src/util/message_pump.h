#pragma once

#include <functional>

namespace pagefold {

// Long operations call PumpMessages() at fixed points so that a window front end can repaint
// and handle input while they run. Without a front end both hooks do nothing.
struct MessagePumpHooks {
  std::function<void()> pump;
  // True while the application is shutting down; waits give up early then.
  std::function<bool()> terminating;
};

void SetMessagePumpHooks(MessagePumpHooks hooks);
void PumpMessages();
bool ApplicationTerminating();

}  // namespace pagefold
