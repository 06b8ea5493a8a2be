#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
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

UniqueFd OpenForWriting(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.Valid()) {
    ThrowSystemError(errno, path);
  }
  return fd;
}

// Like execvp: a name with a "/" is taken as it is, any other is looked for in the folders of
// PATH. Done before fork, since the child may only make async-signal-safe calls.
std::string FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const char* pathVariable = std::getenv("PATH");
  const std::string_view folders = pathVariable != nullptr ? pathVariable : "/bin:/usr/bin";
  int failure = ENOENT;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string_view folder = folders.substr(start, end - start);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    struct stat info {};
    if (!program.empty() && stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
      failure = EACCES;
    }
    if (end == folders.size()) {
      break;
    }
    start = end + 1;
  }
  ThrowSystemError(failure, program);
}

// What the child needs, prepared by the parent before fork.
struct ChildSetup {
  const char* executable = nullptr;
  char** argv = nullptr;
  pid_t parent = -1;
  int input = -1;
  int output = -1;  // -1: inherited
  int error = -1;   // -1: inherited
  int report = -1;  // receives errno when the program cannot be run
};

// Makes `fd` the descriptor `target`, open across exec.
bool PlaceAt(int fd, int target) {
  if (fd == target) {
    return fcntl(fd, F_SETFD, 0) == 0;
  }
  return dup2(fd, target) == target;
}

// Tells the parent why the child could not run the program, and ends the child.
[[noreturn]] void ReportAndExit(int report, int code) {
  const ssize_t ignored = write(report, &code, sizeof code);
  static_cast<void>(ignored);
  _exit(127);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecuteChild(const ChildSetup& setup) {
  // Default dispositions, whatever a front end has set for itself: an ignored signal would stay
  // ignored across exec.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) {
    sigaction(number, &standard, nullptr);
  }
  // A process group of its own, so that ending it also ends whatever it starts.
  if (setpgid(0, 0) != 0) {
    ReportAndExit(setup.report, errno);
  }
  // The child dies with us, also when we are killed outright and cannot end it ourselves. A
  // parent that died before the request took effect shows in getppid(): the child is already
  // somebody else's and must not run.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    ReportAndExit(setup.report, errno);
  }
  if (getppid() != setup.parent) {
    _exit(127);
  }
  if (!PlaceAt(setup.input, STDIN_FILENO) ||
      (setup.output >= 0 && !PlaceAt(setup.output, STDOUT_FILENO)) ||
      (setup.error >= 0 && !PlaceAt(setup.error, STDERR_FILENO))) {
    ReportAndExit(setup.report, errno);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(setup.executable, setup.argv, environ);
  ReportAndExit(setup.report, errno);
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
  // Our descriptors are opened close-on-exec; the child's dup2 clears that flag on 0, 1 and 2.
  ChildSetup setup;
  UniqueFd input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!input.Valid()) {
    ThrowSystemError(errno, "/dev/null");
  }
  setup.input = input.Get();
  UniqueFd output;
  UniqueFd error;
  if (!streams.outputPath.empty()) {
    output = OpenForWriting(streams.outputPath);
  }
  if (!streams.errorPath.empty() && streams.errorPath != streams.outputPath) {
    error = OpenForWriting(streams.errorPath);
  }
  setup.output = output.Get();
  setup.error = error.Valid() ? error.Get() : (streams.errorPath.empty() ? -1 : output.Get());

  const std::string executable = FindProgram(program);
  setup.executable = executable.c_str();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  setup.argv = argv.data();
  setup.parent = getpid();

  int reportFds[2];
  if (pipe2(reportFds, O_CLOEXEC) != 0) {
    ThrowSystemError(errno, "pipe2");
  }
  UniqueFd reportRead(reportFds[0]);
  UniqueFd reportWrite(reportFds[1]);
  setup.report = reportWrite.Get();

  // With every signal blocked across fork, no handler of ours runs in the child before it has
  // reset the dispositions.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = fork();
  if (pid == 0) {
    ExecuteChild(setup);
  }
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    ThrowSystemError(forkError, program);
  }

  // The child writes its errno here when it cannot run the program; a successful exec closes
  // the pipe, so the child is in its own process group before Start returns.
  reportWrite.Reset();
  int childError = 0;
  ssize_t got = 0;
  do {
    got = read(reportRead.Get(), &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    ThrowSystemError(childError, program);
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
