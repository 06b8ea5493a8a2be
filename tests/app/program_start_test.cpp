#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "platform/instance_lock.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

// A second start while another copy holds the instance lock ends at once, showing nothing.
TEST(ProgramStart, SecondStartEndsSilently) {
  testing::ScopedTempDir runtime;
  // A private runtime folder keeps this lock apart from other programs of the user.
  chmod(runtime.Path().c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::optional<InstanceLock> first = InstanceLock::TryAcquire("qxware_pagefold");
  ASSERT_TRUE(first.has_value());
  // Should the lock be ignored, the window would run until `timeout` ends it (status 124).
  const testing::CommandResult second = testing::RunCommand({"timeout", "20", PAGEFOLD_APP});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.output, "");
}

}  // namespace
}  // namespace pagefold
