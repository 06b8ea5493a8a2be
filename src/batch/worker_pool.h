#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "util/run_control.h"

namespace pagefold {

// The threads that convert a run's images side by side. Each has the run's control installed,
// so that a stop reaches the conversion it carries out, and is a worker of its own
// (ScopedWorkerSlot, from 1), with its own work folder. Tasks start in the order they were posted
// and must not raise.
class WorkerPool {
 public:
  WorkerPool(int workers, RunControl& control);
  // Tasks not started yet are dropped; those under way are waited for.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> task);

 private:
  void Work(int index, int workers, RunControl& control);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pagefold
