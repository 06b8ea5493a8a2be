#include "util/run_control.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pagefold {
namespace {

// Nested parts add up to one bar for the item, which never moves back.
TEST(RunControl, NestedPartsMapIntoTheItemAndNeverMoveBack) {
  RunControl control;
  std::vector<double> reports;
  control.itemProgress = [&](double done) { reports.push_back(done); };
  const ScopedRunControl scoped(control);
  {
    const ItemProgressPart frame(0.5, 1.0);  // the second of two frames
    {
      const ItemProgressPart encoding(0.2, 0.6);
      ReportItemProgress(0.5);  // 0.5 + 0.5 * (0.2 + 0.4 * 0.5)
    }
    ReportItemProgress(0.1);  // 0.55: behind what was shown
    ReportItemProgress(1.0);
  }
  ReportItemProgress(0.9);
  StartItemProgress();
  ReportItemProgress(0.25);
  EXPECT_EQ(reports, (std::vector<double>{0.7, 1.0, 0.0, 0.25}));
}

// The stop asked for a run is seen only on the threads working for it.
TEST(RunControl, AStopIsSeenOnlyWhereTheRunsControlIsInstalled) {
  RunControl control;
  control.stopRequested = true;
  EXPECT_FALSE(StopRequested());
  EXPECT_NO_THROW(ThrowIfStopRequested());
  {
    const ScopedRunControl scoped(control);
    EXPECT_THROW(ThrowIfStopRequested(), RunStopped);
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = StopRequested(); }).join();
    EXPECT_FALSE(seenElsewhere);
  }
  EXPECT_FALSE(StopRequested());
}

}  // namespace
}  // namespace pagefold
