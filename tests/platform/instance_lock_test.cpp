#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/child_process.h"
#include "platform/process_checks.h"
#include "platform/process_runner.h"
#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

constexpr const char* kName = "pagefold_lock_test";
// flock(1) answers with this code when the lock is taken (-E), to tell that from other failures.
constexpr int kFlockRefused = 75;

// Runs this test program's lock checks with $XDG_RUNTIME_DIR pointing at a fresh folder.
class InstanceLockTest : public ::testing::Test {
 protected:
  InstanceLockTest() {
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    if (previous != nullptr) {
      previous_ = previous;
    }
    setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
  }
  ~InstanceLockTest() override {
    if (previous_) {
      setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }

  // What an independent program, flock(1), finds when it tries the lock file.
  int ExternalTry() const {
    const RunOutcome outcome = RunProcess("flock", {"-n", "-E", std::to_string(kFlockRefused),
                                                    InstanceLock::LockFilePath(kName), "true"});
    EXPECT_TRUE(outcome.finished);
    return outcome.exit.exitCode;
  }

  testing::ScopedTempDir dir_;
  std::optional<std::string> previous_;
};

TEST_F(InstanceLockTest, LockFileLiesInTheRuntimeFolderOrInAPrivateFolderInTmp) {
  EXPECT_EQ(InstanceLock::LockFilePath(kName), dir_.File("pagefold_lock_test.lock"));

  const std::string privateFolder = "/tmp/pagefold_lock_test-" + std::to_string(geteuid());
  std::filesystem::remove_all(privateFolder);
  const std::string inTmp = privateFolder + "/pagefold_lock_test.lock";
  std::filesystem::create_directory(dir_.File("shared"));
  chmod(dir_.File("shared").c_str(), 0777);
  for (const std::string& runtime :
       {dir_.File("missing"), std::string("relative/folder"), dir_.File("shared")}) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(InstanceLock::LockFilePath(kName), inTmp) << runtime;
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceLock::LockFilePath(kName), inTmp);
  struct stat info {};
  ASSERT_EQ(lstat(privateFolder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  chmod(privateFolder.c_str(), 0777);
  EXPECT_THROW(InstanceLock::LockFilePath(kName), Error) << "a folder others can write to";
  std::filesystem::remove_all(privateFolder);
  std::filesystem::create_directory_symlink(dir_.Path(), privateFolder);
  EXPECT_THROW(InstanceLock::LockFilePath(kName), Error) << "a link planted in /tmp";
  std::filesystem::remove(privateFolder);
}

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilRelease) {
  std::optional<InstanceLock> lock = InstanceLock::TryAcquire(kName);
  ASSERT_TRUE(lock);
  struct stat info {};
  ASSERT_EQ(stat(lock->Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  EXPECT_FALSE(InstanceLock::TryAcquire(kName));
  EXPECT_EQ(ExternalTry(), kFlockRefused);

  // Moving the lock keeps it held.
  std::optional<InstanceLock> moved(std::move(lock));
  lock.reset();
  EXPECT_EQ(ExternalTry(), kFlockRefused);

  moved.reset();
  EXPECT_EQ(ExternalTry(), 0);
  EXPECT_TRUE(InstanceLock::TryAcquire(kName));
}

TEST_F(InstanceLockTest, KernelReleasesTheLockOfAProcessThatEnds) {
  // With -o only flock(1) itself holds the lock, not the command it runs.
  ChildProcess holder =
      ChildProcess::Start("flock", {"-o", InstanceLock::LockFilePath(kName), "sleep", "30"});
  // Our own attempts must not keep the holder from getting the lock, so each is let go at once.
  ASSERT_TRUE(testing::WaitUntil([] { return !InstanceLock::TryAcquire(kName); },
                                 std::chrono::seconds(60)));

  holder.Terminate(std::chrono::milliseconds(100));
  // The group's other members are killed but not waited for; the lock is free once all are gone.
  EXPECT_TRUE(
      testing::WaitUntil([] { return InstanceLock::TryAcquire(kName); }, std::chrono::seconds(10)));
}

TEST_F(InstanceLockTest, SomethingElseAtTheLockPathIsAMessageNotAnAbort) {
  const std::string target = dir_.File("victim");
  testing::WriteFileBytes(target, "keep");
  std::filesystem::create_symlink(target, InstanceLock::LockFilePath(kName));
  EXPECT_THROW(InstanceLock::TryAcquire(kName), Error);
  EXPECT_EQ(testing::ReadFileBytes(target), "keep");

  std::filesystem::remove(InstanceLock::LockFilePath(kName));
  std::filesystem::create_directory(InstanceLock::LockFilePath(kName));
  try {
    InstanceLock::TryAcquire(kName);
    FAIL() << "a folder at the lock path was taken for the lock";
  } catch (const Error& error) {
    EXPECT_TRUE(std::string(error.what())
                    .starts_with("单实例锁不可用!\r\n" + InstanceLock::LockFilePath(kName)))
        << error.what();
  }
}

}  // namespace
}  // namespace pagefold
