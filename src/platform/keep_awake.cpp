#include "platform/keep_awake.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace pagefold {
namespace {

bool Exists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0;
}

// Inhibitor locks need logind, that is a system run by systemd, and the system bus to reach it.
bool LogindReachable() {
  return Exists("/run/systemd/system") && (std::getenv("DBUS_SYSTEM_BUS_ADDRESS") != nullptr ||
                                           Exists("/run/dbus/system_bus_socket"));
}

ChildProcess StartInhibitor(std::string_view reason, const std::string& inhibitor) {
  // The command under the lock waits for this process to end (GNU tail --pid), so that a crash
  // cannot leave the lock held.
  const std::vector<std::string> arguments = {"--what=idle:sleep",
                                              "--who=pagefold",
                                              "--why=" + std::string(reason),
                                              "--mode=block",
                                              "tail",
                                              "-f",
                                              "/dev/null",
                                              "--pid=" + std::to_string(getpid())};
  try {
    return ChildProcess::Start(inhibitor, arguments, {"/dev/null", "/dev/null"});
  } catch (const std::system_error&) {
    // Without an inhibitor the computer may go idle during a run; that is all it costs.
    return ChildProcess();
  }
}

}  // namespace

KeepAwake::KeepAwake(std::string_view reason)
    : inhibitor_(LogindReachable() ? StartInhibitor(reason, "systemd-inhibit") : ChildProcess()) {}

KeepAwake::KeepAwake(std::string_view reason, const std::string& inhibitor)
    : inhibitor_(StartInhibitor(reason, inhibitor)) {}

}  // namespace pagefold
