/*
 * Tests the file helpers of util/files.h on real files in a temporary folder. They show that names
 * are taken literally, with no wildcard expansion or trimming. They show that identities follow
 * links, that deletion retries and pumps messages between attempts, and that failures raise fixed
 * Chinese messages. Folder creation and removal count an existing or a missing target as success.
 */
#include "util/files.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"
#include "util/message_pump.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(PathExists, FindsFilesAndFoldersByTheirLiteralNames) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("a.tif"), "x");
  // Files whose names hold '*' or '?' sit beside ordinary ones, so a lookup that matched patterns
  // would give a different answer.
  WriteFileBytes(dir.File("s*.pdf"), "x");
  WriteFileBytes(dir.File("pic1.xml"), "x");
  EXPECT_TRUE(PathExists(dir.File("a.tif")));
  EXPECT_TRUE(PathExists(dir.Path().string()));
  EXPECT_TRUE(PathExists(dir.File("s*.pdf")));
  // Read as a pattern, "*.tif" would match a.tif, so false here shows the name is taken literally.
  EXPECT_FALSE(PathExists(dir.File("*.tif"))) << "no wildcards";
  EXPECT_FALSE(PathExists(dir.File("pic?.xml"))) << "no wildcards";
  // A trailing blank is part of the name and is not trimmed away.
  EXPECT_FALSE(PathExists(dir.File("a.tif ")));
  EXPECT_FALSE(PathExists(dir.File("missing")));
  EXPECT_FALSE(PathExists(""));
}

TEST(IdentityOf, TellsWhetherTwoPathsNameTheSameFile) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("scan.tif"), "x");
  WriteFileBytes(dir.File("other.tif"), "x");
  std::filesystem::create_symlink(dir.File("scan.tif"), dir.File("link.pdf"));
  std::filesystem::create_hard_link(dir.File("scan.tif"), dir.File("hard.pdf"));
  const auto scan = IdentityOf(dir.File("scan.tif"));
  ASSERT_TRUE(scan);
  // A "./" step, a symbolic link and a hard link all reach the same file and must compare equal;
  // other.tif has the same content but is a different file.
  EXPECT_EQ(IdentityOf(dir.Path().string() + "/./scan.tif"), scan);
  EXPECT_EQ(IdentityOf(dir.File("link.pdf")), scan);
  EXPECT_EQ(IdentityOf(dir.File("hard.pdf")), scan);
  EXPECT_NE(IdentityOf(dir.File("other.tif")), scan);
  EXPECT_FALSE(IdentityOf(dir.File("missing")));
}

TEST(DeleteFileRetry, TakesTheNameAsItStands) {
  ScopedTempDir dir;
  const std::vector<std::string> bystanders = {"keep.pdf", "s1.pdf"};
  for (const std::string& name : bystanders) {
    WriteFileBytes(dir.File(name), "x");
  }
  // No file has any of these names as written, yet each call reports success, since a missing file
  // counts as deleted; the bystanders that a pattern would match are left in place.
  EXPECT_TRUE(DeleteFileRetry(dir.File("keep.pdf "), true, 3));
  EXPECT_TRUE(DeleteFileRetry(dir.File("s*.pdf"), true, 3));
  EXPECT_TRUE(DeleteFileRetry(dir.File("s?.pdf"), true, 3));
  for (const std::string& name : bystanders) {
    EXPECT_TRUE(PathExists(dir.File(name))) << name;
  }
  // Once a file literally named s*.pdf exists, deleting it removes that file alone and leaves
  // s1.pdf.
  WriteFileBytes(dir.File("s*.pdf"), "x");
  EXPECT_TRUE(DeleteFileRetry(dir.File("s*.pdf"), true, 3));
  EXPECT_FALSE(PathExists(dir.File("s*.pdf")));
  EXPECT_TRUE(PathExists(dir.File("s1.pdf")));
}

TEST(RequireReadableFile, NamesWhyAFileCannotBeRead) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("ok.tif"), "x");
  std::filesystem::create_directory(dir.File("folder.tif"));
  EXPECT_NO_THROW(RequireReadableFile(dir.File("ok.tif")));
  // A folder and a missing file both fail; the message starts with the fixed text, the path and a
  // blank, and something such as a reason must follow the blank.
  for (const std::string& path : {dir.File("folder.tif"), dir.File("missing.tif")}) {
    try {
      RequireReadableFile(path);
      ADD_FAILURE() << path;
    } catch (const Error& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with("文件无法读取!" + path + " ")) << message;
      EXPECT_GT(message.size(), std::string("文件无法读取!" + path + " ").size()) << message;
    }
  }
}

TEST(FileSizeOf, ReportsSizeOrMissingValue) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("f"), "12345");
  EXPECT_EQ(FileSizeOf(dir.File("f"), false), 5);
  EXPECT_EQ(FileSizeOf(dir.File("missing"), false), -1);
  // The second argument turns the -1 for a missing file into 0.
  EXPECT_EQ(FileSizeOf(dir.File("missing"), true), 0);
}

TEST(FileSizeOf, ReportsSizesBeyondFourGigabytes) {
  ScopedTempDir dir;
  const std::string path = dir.File("sparse");
  WriteFileBytes(path, "");
  // 5 GiB plus 7 is 5,368,709,127 bytes, beyond 32-bit range, so only a 64-bit result can match.
  std::filesystem::resize_file(path, (std::uintmax_t{5} << 30) + 7);  // sparse, no disk used
  EXPECT_EQ(FileSizeOf(path, false), (std::int64_t{5} << 30) + 7);
}

TEST(DeleteFileRetry, DeletesReadOnlyFiles) {
  ScopedTempDir dir;
  const std::string path = dir.File("ro");
  WriteFileBytes(path, "x");
  // The read-only flag must not stop the deletion.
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
  // Each pump is counted through the hook; three attempts with three pumps each make 9.
  SetMessagePumpHooks({[&] { ++pumps; }, nullptr});
  EXPECT_FALSE(DeleteFileRetry(path, false, 3));
  EXPECT_EQ(pumps, 9) << "three pumps per attempt, three attempts";
  try {
    DeleteFileRetry(path, true, 3);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    // With the second argument true, the failure raises an Error whose text is the fixed message,
    // CR LF and the path.
    EXPECT_EQ(std::string(error.what()), "文件删除失败\r\n" + path);
  }
  // The hooks are cleared so that later tests do not call the counting lambda, which refers to
  // this test's local variable.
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
          // A name of blanks and tabs counts as empty; the inner try checks the message and
          // rethrows, so EXPECT_THROW still sees the Error.
          CreateFolder(" \t ");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "目录为空!");
          throw;
        }
      },
      Error);
  try {
    // A regular file in the middle of the path stops the creation.
    CreateFolder(blocked);
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("目录不能被建立!\r\n" + blocked + " "))
        << e.what();
  }
}

TEST(EnsureFolderOf, CreatesTheFolderOfAFilePath) {
  ScopedTempDir dir;
  EnsureFolderOf(dir.File("out/sub/x.pdf"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("out/sub")));
  // A bare file name has no folder part, and that raises an Error.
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
