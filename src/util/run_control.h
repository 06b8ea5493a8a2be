#pragma once

#include <atomic>
#include <functional>

#include "util/error.h"

// What long operations consult while they work on a run's item: whether the run was asked to
// stop, and where to report how far the item has got. A run installs its control on the thread
// that works for it; operations on other threads, or outside any run, see no stop and report to
// nobody.
namespace pagefold {

// Raised at a point where an operation can end cleanly, once its run was asked to stop.
class RunStopped : public Error {
 public:
  RunStopped() : Error("处理已停止") {}
};

struct RunControl {
  std::atomic<bool> stopRequested{false};
  // Called with the share of the current item done, from 0 to 1, never decreasing within an item.
  std::function<void(double)> itemProgress;
};

// Installs `control` on this thread for its lifetime, with its item's progress at 0; the previous
// one comes back afterwards.
class ScopedRunControl {
 public:
  explicit ScopedRunControl(RunControl& control);
  ~ScopedRunControl();
  ScopedRunControl(const ScopedRunControl&) = delete;
  ScopedRunControl& operator=(const ScopedRunControl&) = delete;

 private:
  RunControl* previous_;
};

bool StopRequested();
void ThrowIfStopRequested();

// A part of the current item: reports made inside it are mapped into [begin, end) of the part
// that encloses it, so nested steps (frames of a file, tiles of a frame) add up to one bar.
class ItemProgressPart {
 public:
  ItemProgressPart(double begin, double end);
  ~ItemProgressPart();
  ItemProgressPart(const ItemProgressPart&) = delete;
  ItemProgressPart& operator=(const ItemProgressPart&) = delete;

 private:
  double previousBase_;
  double previousSpan_;
};

// `done` of the innermost part, from 0 to 1. Reports that would move the bar back are dropped.
void ReportItemProgress(double done);
// Starts a new item: the bar is back at 0.
void StartItemProgress();

}  // namespace pagefold
