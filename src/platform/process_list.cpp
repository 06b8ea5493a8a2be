/*
 * Finds processes of this real user, other than this one, whose /proc executable link equals a
 * canonicalized file path, and ends them: a pidfd per process, SIGTERM, up to 500 ms, SIGKILL for
 * those left, then up to a further second.
 */
#include "platform/process_list.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/executable_path.h"
#include "platform/pidfd.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr auto kTermGrace = std::chrono::milliseconds(500);
constexpr auto kKillGrace = std::chrono::milliseconds(1000);

std::string CanonicalImage(std::string_view path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  // When the path cannot be resolved, the text is compared as given.
  return error ? std::string(path) : canonical.string();
}

// The real user id from /proc/PID/status ("Uid:" real effective saved filesystem).
std::optional<uid_t> RealUserOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Uid:")) {
      std::istringstream fields(line.substr(4));
      uid_t uid = 0;
      // The first number after "Uid:" is the real id; a missing or unreadable line gives nothing,
      // which IsInstance treats as another user.
      if (fields >> uid) {
        return uid;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool IsInstance(pid_t pid, const std::string& image) {
  if (pid == getpid() || RealUserOf(pid) != getuid()) {
    return false;
  }
  const std::optional<std::string> path = ExecutablePathOf(pid);
  return path && *path == image;
}

std::optional<pid_t> PidOfEntry(const std::filesystem::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(name));
}

std::vector<pid_t> FindInstances(const std::string& image) {
  std::vector<pid_t> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entries("/proc", error), end; !error && entries != end;
       entries.increment(error)) {
    const std::optional<pid_t> pid = PidOfEntry(*entries);
    if (pid && IsInstance(*pid, image)) {
      found.push_back(*pid);
    }
  }
  return found;
}

bool HasEnded(const UniqueFd& process) {
  pollfd watch{process.Get(), POLLIN, 0};
  // A pidfd becomes readable once its process has ended; a zero timeout only looks and does not
  // wait.
  return poll(&watch, 1, 0) > 0;
}

// Waits until every process has ended or the time is up; drops those that have ended.
void AwaitEnd(std::vector<UniqueFd>& processes, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    std::erase_if(processes, HasEnded);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (processes.empty() || left.count() <= 0) {
      return;
    }
    // Only the first process still running is watched; others that end meanwhile are dropped on
    // the next pass, and the whole wait stays within the deadline.
    pollfd watch{processes.front().Get(), POLLIN, 0};
    poll(&watch, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

std::vector<pid_t> FindProcessesByImage(std::string_view executablePath) {
  return FindInstances(CanonicalImage(executablePath));
}

bool TerminateProcessesByImage(std::string_view executablePath) {
  const std::string image = CanonicalImage(executablePath);
  const std::vector<pid_t> found = FindInstances(image);
  bool allReached = true;
  std::vector<UniqueFd> running;
  for (const pid_t pid : found) {
    // The pidfd pins the process; checking again after opening it and seeing it still alive
    // proves that the id was not reused by an unrelated process in between.
    UniqueFd process(OpenPidFd(pid));
    if (!process.Valid()) {
      // A process that vanished before its pidfd opened (ESRCH) counts as ended; any other failure
      // leaves it unreached and makes the result false.
      allReached = allReached && errno == ESRCH;
      continue;
    }
    if (!IsInstance(pid, image) || HasEnded(process)) {
      continue;
    }
    SendSignalByPidFd(process.Get(), SIGTERM);
    running.push_back(std::move(process));
  }
  AwaitEnd(running, kTermGrace);
  for (const UniqueFd& process : running) {
    SendSignalByPidFd(process.Get(), SIGKILL);
  }
  AwaitEnd(running, kKillGrace);
  // True only when every process found was reached and none outlived SIGKILL and the second wait.
  return allReached && running.empty();
}

bool ProcessHasEnded(pid_t processId) {
  // A process that exists but belongs to someone else gives EPERM, not ESRCH, so it counts as
  // running.
  return kill(processId, 0) != 0 && errno == ESRCH;
}

}  // namespace pagefold
