/*
 * Runs a fixed set of threads, all started in the constructor, that wait on one condition variable
 * for tasks in a shared deque guarded by one mutex. Post appends a task and wakes one thread. The
 * destructor sets closing_, drops pending tasks, wakes all threads and joins them.
 */
#include "batch/worker_pool.h"

#include "util/worker_slot.h"

namespace pagefold {

WorkerPool::WorkerPool(int workers, RunControl& control) {
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int index = 1; index <= workers; ++index) {
    // Workers are numbered from 1, as ScopedWorkerSlot takes them.
    threads_.emplace_back([this, index, workers, &control] { Work(index, workers, control); });
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

void WorkerPool::Post(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Work(int index, int workers, RunControl& control) {
  const ScopedRunControl scopedControl(control);
  const ScopedWorkerSlot slot(index, workers);
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
      // closing_ is tested before the queue, so once the pool closes no further task starts.
      if (closing_) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so other workers can take tasks meanwhile.
    task();
  }
}

}  // namespace pagefold
