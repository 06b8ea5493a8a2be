#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "util/unique_handles.h"

// SIGINT (Ctrl-C in a terminal) and SIGTERM taken as a request to stop a run, so that the run can
// end the way its stop button ends it instead of dying with its work half done.
namespace pagefold {

// While it lives, SIGINT and SIGTERM are blocked in the thread that made it and in every thread
// started from there afterwards, and a thread of its own takes them from a signalfd. The first
// one is remembered (Received) and handed to the StopAction in place, or to the next one put in
// place; a second one ends the process at once, as the signal would have without us. A signal
// that the process was started with ignored (a background job of a script, for SIGINT) stays
// ignored. Make it before the process starts any other thread: a thread that does not block the
// signals would take them with their default action.
class StopSignals {
 public:
  // Raises "停止信号无法接收!" + the system's reason when the signals cannot be watched.
  StopSignals();
  // Ends the watching thread and gives the calling thread its earlier signal mask back: a signal
  // that comes after that acts as it would without us.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // SIGINT or SIGTERM, whichever came first; 0 while neither has.
  int Received() const { return received_.load(); }

 private:
  friend class StopAction;

  void Watch();
  void TakeSignal(int number);
  void SetAction(std::function<void()> action);

  sigset_t watched_{};
  sigset_t previousMask_{};
  UniqueFd signals_;  // signalfd for `watched_`
  UniqueFd wake_;     // eventfd, written to end the watching thread
  std::atomic<int> received_ = 0;
  std::mutex actionMutex_;
  std::function<void()> action_;  // under actionMutex_
  std::thread watcher_;
};

// What the first stop signal does while this lives: `action` is called once, on the watching
// thread, and at once (on this thread) when the signal came before. It must be quick and must not
// wait for the run, such as setting a stop request that the run reads.
class StopAction {
 public:
  StopAction(StopSignals& signals, std::function<void()> action);
  ~StopAction();
  StopAction(const StopAction&) = delete;
  StopAction& operator=(const StopAction&) = delete;

 private:
  StopSignals& signals_;
};

}  // namespace pagefold
