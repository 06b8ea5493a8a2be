#include "platform/keep_awake.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/executable_path.h"
#include "platform/process_checks.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

// Stands in for systemd-inhibit: records its arguments and its process id, then runs the command
// that follows the options in its own place, as the real one runs it under the lock.
constexpr const char* kFakeInhibitor = R"(#!/bin/sh
printf '%s\n' "$@" > "$0.args.tmp" && mv "$0.args.tmp" "$0.args"
while [ "${1#--}" != "$1" ]; do shift; done
echo $$ > "$0.pid.tmp" && mv "$0.pid.tmp" "$0.pid"
exec "$@"
)";

class KeepAwakeTest : public ::testing::Test {
 protected:
  KeepAwakeTest() : inhibitor_(dir_.File("systemd-inhibit")) {
    testing::WriteFileBytes(inhibitor_, kFakeInhibitor);
    std::filesystem::permissions(inhibitor_, std::filesystem::perms::owner_all);
  }

  // The id of the command run under the lock, once the inhibitor has started it.
  pid_t CommandPid() const {
    const std::string pidFile = inhibitor_ + ".pid";
    EXPECT_TRUE(testing::WaitUntil([&] { return std::filesystem::exists(pidFile); }));
    return std::stoi(testing::ReadFileBytes(pidFile));
  }

  testing::ScopedTempDir dir_;
  std::string inhibitor_;
};

TEST_F(KeepAwakeTest, HoldsAnIdleAndSleepLockUntilItEnds) {
  const std::string reason = "扫描 \"scans\"; $(reboot)";
  pid_t command = -1;
  {
    KeepAwake awake(reason, inhibitor_);
    EXPECT_TRUE(awake.Active());
    command = CommandPid();
    EXPECT_EQ(testing::ReadFileBytes(inhibitor_ + ".args"),
              "--what=idle:sleep\n--who=pagefold\n--why=" + reason + "\n--mode=block\ntail\n-f\n" +
                  "/dev/null\n--pid=" + std::to_string(getpid()) + "\n");
    // The id is written just before the fake inhibitor execs the command.
    EXPECT_TRUE(testing::WaitUntil([&] { return ExecutablePathOf(command) == "/usr/bin/tail"; }))
        << ExecutablePathOf(command).value_or("(gone)");
  }
  EXPECT_TRUE(testing::ProcessGone(command));
}

TEST_F(KeepAwakeTest, LockEndsByItselfWhenItsOwnerDiesWithoutCleaningUp) {
  // Orphans become our children, so the command can be watched and reaped after its owner died.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    KeepAwake awake("crash", inhibitor_);
    const std::string pidFile = inhibitor_ + ".pid";
    while (!std::filesystem::exists(pidFile)) {
      usleep(1000);
    }
    _exit(0);  // no destructor runs
  }
  int status = 0;
  ASSERT_EQ(waitpid(owner, &status, 0), owner);
  const pid_t command = CommandPid();
  EXPECT_TRUE(testing::WaitUntil([&] { return waitpid(command, &status, WNOHANG) == command; }));
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(KeepAwakeTest, MissingInhibitorMeansNothingIsDone) {
  KeepAwake awake("scan", dir_.File("no such program"));
  EXPECT_FALSE(awake.Active());
}

}  // namespace
}  // namespace pagefold
