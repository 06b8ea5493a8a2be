#include "platform/stop_signals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "util/error.h"
#include "util/system_reason.h"

namespace pagefold {
namespace {

[[noreturn]] void RaiseWatchFailure(int code) {
  throw Error("停止信号无法接收!" + SystemReason(code));
}

bool IsIgnored(int number) {
  struct sigaction current {};
  return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The signal's default action (ending the process) on the calling thread, which alone lets it
// through; the exit status a shell would show for it should the signal somehow not end us.
[[noreturn]] void EndAsTheSignalWould(int number) {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);
}

}  // namespace

StopSignals::StopSignals() {
  sigemptyset(&watched_);
  for (const int number : {SIGINT, SIGTERM}) {
    if (!IsIgnored(number)) {
      sigaddset(&watched_, number);
    }
  }
  signals_.Reset(signalfd(-1, &watched_, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals_.Valid()) {
    RaiseWatchFailure(errno);
  }
  wake_.Reset(eventfd(0, EFD_CLOEXEC));
  if (!wake_.Valid()) {
    RaiseWatchFailure(errno);
  }
  // Blocked before the watching thread starts, so that it inherits the mask as every later
  // thread does, and no thread takes the signals with their default action.
  const int blocked = pthread_sigmask(SIG_BLOCK, &watched_, &previousMask_);
  if (blocked != 0) {
    RaiseWatchFailure(blocked);
  }
  try {
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error& failure) {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    RaiseWatchFailure(failure.code().value());
  }
}

StopSignals::~StopSignals() {
  const std::uint64_t one = 1;
  const ssize_t written = write(wake_.Get(), &one, sizeof one);
  static_cast<void>(written);  // an eventfd counter this small cannot overflow
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignals::Watch() {
  for (;;) {
    pollfd watch[2] = {{signals_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (watch[1].revents != 0) {
      return;
    }
    signalfd_siginfo info{};
    if (read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      TakeSignal(static_cast<int>(info.ssi_signo));
    }
  }
}

void StopSignals::TakeSignal(int number) {
  // Under the lock, so that an action put in place meanwhile is called once, by one of us.
  const std::lock_guard lock(actionMutex_);
  int none = 0;
  if (!received_.compare_exchange_strong(none, number)) {
    // Asked twice: whoever sent it will not wait for the run to end.
    EndAsTheSignalWould(number);
  }
  if (action_) {
    action_();
  }
}

void StopSignals::SetAction(std::function<void()> action) {
  const std::lock_guard lock(actionMutex_);
  action_ = std::move(action);
  if (action_ && received_.load() != 0) {
    action_();
  }
}

StopAction::StopAction(StopSignals& signals, std::function<void()> action) : signals_(signals) {
  signals_.SetAction(std::move(action));
}

StopAction::~StopAction() {
  signals_.SetAction(nullptr);
}

}  // namespace pagefold
