#pragma once

#include <string>
#include <string_view>

#include "platform/child_process.h"

namespace pagefold {

// Keeps the computer from going idle (screen saver, screen lock) or to sleep while it lives,
// where the login manager (systemd-logind) offers inhibitor locks; elsewhere it does nothing.
// The lock is held by a systemd-inhibit process that runs until this object ends it, and that
// also ends by itself within a second or so should this process die without cleaning up.
class KeepAwake {
 public:
  // `reason` is what the desktop shows as the cause of the inhibition.
  explicit KeepAwake(std::string_view reason);
  // Starts `inhibitor` as the systemd-inhibit program, without looking for logind first.
  KeepAwake(std::string_view reason, const std::string& inhibitor);

  // True when the inhibitor was started.
  bool Active() const { return inhibitor_.Pid() > 0; }

 private:
  ChildProcess inhibitor_;
};

}  // namespace pagefold
