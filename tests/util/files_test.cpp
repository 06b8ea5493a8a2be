#include "util/files.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"
#include "util/message_pump.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(PathExists, FindsFilesFoldersAndWildcardMatches) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("a.tif"), "x");
  EXPECT_TRUE(PathExists(dir.File("a.tif")));
  EXPECT_TRUE(PathExists(dir.Path().string()));
  EXPECT_TRUE(PathExists(dir.File("*.tif")));
  EXPECT_FALSE(PathExists(dir.File("*.jpg")));
  EXPECT_FALSE(PathExists(dir.File("missing")));
  EXPECT_FALSE(PathExists(""));
}

TEST(FileSizeOf, ReportsSizeOrMissingValue) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("f"), "12345");
  EXPECT_EQ(FileSizeOf(dir.File("f"), false), 5);
  EXPECT_EQ(FileSizeOf(dir.File("missing"), false), -1);
  EXPECT_EQ(FileSizeOf(dir.File("missing"), true), 0);
}

TEST(FileSizeOf, ReportsSizesBeyondFourGigabytes) {
  ScopedTempDir dir;
  const std::string path = dir.File("sparse");
  WriteFileBytes(path, "");
  std::filesystem::resize_file(path, (std::uintmax_t{5} << 30) + 7);  // sparse, no disk used
  EXPECT_EQ(FileSizeOf(path, false), (std::int64_t{5} << 30) + 7);
}

TEST(DeleteFileRetry, DeletesReadOnlyFiles) {
  ScopedTempDir dir;
  const std::string path = dir.File("ro");
  WriteFileBytes(path, "x");
  ASSERT_TRUE(SetReadOnlyFlag(path, true));
  EXPECT_TRUE(DeleteFileRetry(path, true, 3));
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(DeleteFileRetry(path, true, 3)) << "a missing file counts as deleted";
}

TEST(DeleteFileRetry, RaisesOrReportsWhenTheFileStays) {
  ScopedTempDir dir;
  // A non-empty folder at the path cannot be removed as a file.
  const std::string path = dir.File("stubborn");
  std::filesystem::create_directory(path);
  WriteFileBytes(path + "/inner", "x");
  int pumps = 0;
  SetMessagePumpHooks({[&] { ++pumps; }, nullptr});
  EXPECT_FALSE(DeleteFileRetry(path, false, 3));
  EXPECT_EQ(pumps, 9) << "three pumps per attempt, three attempts";
  try {
    DeleteFileRetry(path, true, 3);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "文件删除失败\r\n" + path);
  }
  SetMessagePumpHooks({});
}

TEST(CreateFolder, CreatesParentsAndKeepsExistingFolders) {
  ScopedTempDir dir;
  const std::string nested = dir.File("a/b/c");
  EXPECT_TRUE(CreateFolder(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  WriteFileBytes(nested + "/keep", "x");
  EXPECT_TRUE(CreateFolder(nested));
  EXPECT_TRUE(PathExists(nested + "/keep"));
}

TEST(CreateFolder, RaisesItsMessages) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("file"), "x");
  const std::string blocked = dir.File("file/sub");
  EXPECT_THROW(
      {
        try {
          CreateFolder("  ");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "目录为空!");
          throw;
        }
      },
      Error);
  try {
    CreateFolder(blocked);
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "目录不能被建立!\r\n" + blocked);
  }
}

TEST(EnsureFolderOf, CreatesTheFolderOfAFilePath) {
  ScopedTempDir dir;
  EnsureFolderOf(dir.File("out/sub/x.pdf"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("out/sub")));
  EXPECT_THROW(EnsureFolderOf("bare.pdf"), Error);
}

TEST(DeleteFolderTree, RemovesEverything) {
  ScopedTempDir dir;
  const std::string root = dir.File("tree");
  std::filesystem::create_directories(root + "/a/b");
  WriteFileBytes(root + "/a/b/f", "x");
  EXPECT_TRUE(DeleteFolderTree(root));
  EXPECT_FALSE(PathExists(root));
  EXPECT_TRUE(DeleteFolderTree(root)) << "a missing folder counts as removed";
}

}  // namespace
}  // namespace pagefold
