#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/pidfd.h"

extern char** environ;

namespace pagefold {
namespace {

// Without pidfds the end of a child is noticed by looking this often.
constexpr auto kFallbackPollStep = std::chrono::milliseconds(10);

[[noreturn]] void ThrowSystemError(int code, const std::string& what) {
  throw std::system_error(code, std::generic_category(), what);
}

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* Get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

UniqueFd OpenForWriting(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.Valid()) {
    ThrowSystemError(errno, path);
  }
  return fd;
}

void Check(int code, const char* what) {
  if (code != 0) {
    ThrowSystemError(code, what);
  }
}

ExitStatus StatusFromWait(int waitStatus) {
  ExitStatus status;
  if (WIFEXITED(waitStatus)) {
    status.exited = true;
    status.exitCode = WEXITSTATUS(waitStatus);
  } else if (WIFSIGNALED(waitStatus)) {
    status.signal = WTERMSIG(waitStatus);
  }
  return status;
}

}  // namespace

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const StandardStreams& streams) {
  // Our descriptors are opened close-on-exec; dup2 in the child clears that flag on 1 and 2.
  UniqueFd output;
  UniqueFd error;
  if (!streams.outputPath.empty()) {
    output = OpenForWriting(streams.outputPath);
  }
  if (!streams.errorPath.empty() && streams.errorPath != streams.outputPath) {
    error = OpenForWriting(streams.errorPath);
  }
  const int errorFd = error.Valid() ? error.Get() : (streams.errorPath.empty() ? -1 : output.Get());

  SpawnFileActions actions;
  Check(posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0),
        "posix_spawn_file_actions_addopen");
  if (output.Valid()) {
    Check(posix_spawn_file_actions_adddup2(actions.Get(), output.Get(), STDOUT_FILENO),
          "posix_spawn_file_actions_adddup2");
  }
  if (errorFd >= 0) {
    Check(posix_spawn_file_actions_adddup2(actions.Get(), errorFd, STDERR_FILENO),
          "posix_spawn_file_actions_adddup2");
  }

  // The child starts with no blocked signals and default dispositions, whatever a front end has
  // set for itself, and in a process group of its own.
  SpawnAttributes attributes;
  sigset_t signals;
  sigemptyset(&signals);
  Check(posix_spawnattr_setsigmask(attributes.Get(), &signals), "posix_spawnattr_setsigmask");
  sigfillset(&signals);
  Check(posix_spawnattr_setsigdefault(attributes.Get(), &signals), "posix_spawnattr_setsigdefault");
  Check(posix_spawnattr_setpgroup(attributes.Get(), 0), "posix_spawnattr_setpgroup");
  Check(posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                       POSIX_SPAWN_SETPGROUP),
        "posix_spawnattr_setflags");

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int result =
      posix_spawnp(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environ);
  if (result != 0) {
    ThrowSystemError(result, program);
  }
  ChildProcess child;
  child.pid_ = pid;
  child.pidFd_.Reset(OpenPidFd(pid));
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidFd_(std::move(other.pidFd_)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    EndIfRunning();
    pid_ = std::exchange(other.pid_, -1);
    pidFd_ = std::move(other.pidFd_);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  EndIfRunning();
}

std::optional<ExitStatus> ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  if (status_ || pid_ <= 0) {
    return status_;
  }
  AwaitEnd(limit);
  if (!HasEnded()) {
    return std::nullopt;
  }
  return Reap();
}

ExitStatus ChildProcess::Terminate(std::chrono::milliseconds grace) {
  if (status_ || pid_ <= 0) {
    return status_.value_or(ExitStatus{});
  }
  // Until the leader is reaped its id stays taken, so the group id cannot name anyone else.
  // SIGKILL follows in any case for members of the group that outlive the leader.
  kill(-pid_, SIGTERM);
  AwaitEnd(grace);
  kill(-pid_, SIGKILL);
  return Reap();
}

void ChildProcess::Detach() {
  if (status_ || pid_ <= 0) {
    return;
  }
  std::thread([pid = pid_] {
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  pid_ = -1;
  pidFd_.Reset();
}

bool ChildProcess::HasEnded() const {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    // A child that is no longer ours to wait for (reaped elsewhere) has ended as far as we know.
    return errno == ECHILD;
  }
  return info.si_pid != 0;
}

void ChildProcess::AwaitEnd(std::chrono::milliseconds limit) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  while (!HasEnded()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return;
    }
    if (pidFd_.Valid()) {
      pollfd watch{pidFd_.Get(), POLLIN, 0};
      poll(&watch, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, kFallbackPollStep));
    }
  }
}

ExitStatus ChildProcess::Reap() {
  int waitStatus = 0;
  pid_t result = 0;
  do {
    result = waitpid(pid_, &waitStatus, 0);
  } while (result < 0 && errno == EINTR);
  status_ = result == pid_ ? StatusFromWait(waitStatus) : ExitStatus{};
  pidFd_.Reset();
  return *status_;
}

void ChildProcess::EndIfRunning() noexcept {
  constexpr auto kGrace = std::chrono::milliseconds(500);
  Terminate(kGrace);
}

}  // namespace pagefold
