/*
 * Keeps the worker index and count per thread, 0 and 1 by default; a ScopedWorkerSlot clamps both
 * into range and restores the earlier pair when it ends, so slots nest.
 */
#include "util/worker_slot.h"

#include <algorithm>

namespace pagefold {
namespace {

thread_local int workerIndex = 0;
thread_local int workerCount = 1;

}  // namespace

int WorkerIndex() {
  return workerIndex;
}

int WorkerCount() {
  return workerCount;
}

ScopedWorkerSlot::ScopedWorkerSlot(int index, int count)
    : previousIndex_(workerIndex), previousCount_(workerCount) {
  workerIndex = std::max(index, 0);
  workerCount = std::max(count, 1);
}

ScopedWorkerSlot::~ScopedWorkerSlot() {
  workerIndex = previousIndex_;
  workerCount = previousCount_;
}

}  // namespace pagefold
