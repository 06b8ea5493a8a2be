#pragma once

namespace pagefold::app {

// Lets long operations of the engine and the driver handle the window's events at their pump
// points (util/message_pump.h), and lets their waits give up once the program is ending.
void InstallQtMessagePump();

// Marks the program as ending: from now on ApplicationTerminating() answers true.
void RequestTermination();

}  // namespace pagefold::app
