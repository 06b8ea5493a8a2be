#pragma once

// Which of a run's parallel workers the calling thread is. Work files, codec threads and other
// per-worker resources are chosen by it, so that workers of one process never share them.
namespace pagefold {

// 0 outside a pool of workers; 1..WorkerCount() on a pool's threads.
int WorkerIndex();
// How many workers share the machine with this thread; 1 outside a pool.
int WorkerCount();

// Makes this thread worker `index` of `count` for its lifetime.
class ScopedWorkerSlot {
 public:
  ScopedWorkerSlot(int index, int count);
  ~ScopedWorkerSlot();
  ScopedWorkerSlot(const ScopedWorkerSlot&) = delete;
  ScopedWorkerSlot& operator=(const ScopedWorkerSlot&) = delete;

 private:
  int previousIndex_;
  int previousCount_;
};

}  // namespace pagefold
