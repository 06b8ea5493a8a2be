/*
 * Tests ExecutablePath, ExeFolder and ExecutablePathOf against this test binary, a running child
 * and a pid that cannot exist.
 */
#include "platform/executable_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/process_checks.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

TEST(ExecutablePathTest, NamesThisTestProgram) {
  const std::string path = ExecutablePath();
  EXPECT_TRUE(path.ends_with("/platform_executable_path_test")) << path;
  // equivalent compares the files themselves, so another spelling of the same path still passes.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(ExecutablePathTest, ExeFolderIsTheFolderWithTrailingSlash) {
  const std::string folder = ExeFolder();
  ASSERT_TRUE(folder.ends_with("/"));
  EXPECT_EQ(folder + "platform_executable_path_test", ExecutablePath());
}

TEST(ExecutablePathTest, DropsTheDeletedMarkOfARemovedFile) {
  testing::ScopedTempDir dir;
  const std::string copy = testing::CopyOfSleep(dir.Path() / "removed helper");
  ChildProcess child = ChildProcess::Start(copy, {"30"});
  std::filesystem::remove(copy);
  // The kernel shows a removed file's image with a " (deleted)" suffix; the expected path has
  // none.
  EXPECT_EQ(ExecutablePathOf(child.Pid()), copy);
}

TEST(ExecutablePathTest, NothingForAProcessThatDoesNotExist) {
  // INT_MAX lies above any pid the kernel hands out.
  EXPECT_EQ(ExecutablePathOf(INT_MAX), std::nullopt);
}

}  // namespace
}  // namespace pagefold
