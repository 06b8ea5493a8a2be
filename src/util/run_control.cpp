/*
 * Keeps per-thread state: the installed control, the innermost progress part's start and width as
 * shares of the item, and the highest share reported so far. ScopedRunControl and ItemProgressPart
 * save what they replace and restore it when destroyed, so they must nest like scopes on one
 * thread.
 */
#include "util/run_control.h"

#include <algorithm>

namespace pagefold {
namespace {

struct ThreadState {
  RunControl* control = nullptr;
  double base = 0;  // where the innermost part begins, as a share of the item
  double span = 1;
  double reported = 0;
};

thread_local ThreadState state;

}  // namespace

ScopedRunControl::ScopedRunControl(RunControl& control) : previous_(state.control) {
  state.control = &control;
  state.reported = 0;
}

ScopedRunControl::~ScopedRunControl() {
  state.control = previous_;
}

bool StopRequested() {
  return state.control != nullptr && state.control->stopRequested.load();
}

void ThrowIfStopRequested() {
  if (StopRequested()) {
    throw RunStopped();
  }
}

ItemProgressPart::ItemProgressPart(double begin, double end)
    : previousBase_(state.base), previousSpan_(state.span) {
  state.base = previousBase_ + previousSpan_ * std::clamp(begin, 0.0, 1.0);
  // Example: a part (0.5, 1) inside the whole item gives base 0.5 and span 0.5; a part (0, 0.5)
  // inside that gives base 0.5 and span 0.25, and done 0.4 there is reported as 0.6.
  state.span = previousSpan_ * (std::clamp(end, begin, 1.0) - std::clamp(begin, 0.0, 1.0));
}

ItemProgressPart::~ItemProgressPart() {
  state.base = previousBase_;
  state.span = previousSpan_;
}

void ReportItemProgress(double done) {
  const double share = state.base + state.span * std::clamp(done, 0.0, 1.0);
  if (state.control == nullptr || !state.control->itemProgress || share <= state.reported) {
    return;
  }
  state.reported = share;
  state.control->itemProgress(share);
}

void StartItemProgress() {
  state.base = 0;
  state.span = 1;
  state.reported = 0;
  if (state.control != nullptr && state.control->itemProgress) {
    state.control->itemProgress(0);
  }
}

}  // namespace pagefold
