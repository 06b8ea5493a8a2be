#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// Checks on processes shared by the platform tests.
namespace pagefold::testing {

// Polls `condition` until it holds or `limit` has passed; reports whether it held. Used to wait
// for things that happen asynchronously, never to measure speed.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// No process with this id exists any more, not even as a zombie: it has ended and been reaped.
inline bool ProcessGone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

// The process has ended, whether or not its parent has reaped it yet.
inline bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return true;
  }
  // The state letter follows the command name, which is in parentheses and may hold blanks.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'Z';
}

// A private copy of the sleep program, so that a test can find its own processes by image.
inline std::string CopyOfSleep(const std::filesystem::path& destination) {
  std::filesystem::copy_file("/usr/bin/sleep", destination,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(
      destination, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                       std::filesystem::perms::others_exec);
  return destination.string();
}

}  // namespace pagefold::testing
