/*
 * Checks ScanFolder, which fills a list with the paths of files under a root folder that match a
 * pattern text and returns the folders it could not scan. It also checks PathKind. Each test
 * builds a tree in a temporary folder with Touch, runs Scan, and compares three things: the list,
 * the unscanned folders, and the calls recorded by a fake progress window. The cases cover clutter
 * names, left-out folders, links, pipes, sockets, path-length limits, permissions and link loops.
 */
#include "batch/folder_scan.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/deep_folders.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::DeepFolders;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Records the progress window calls.
class RecordingProgress : public ProgressWindow {
 public:
  // Each override appends one string naming the call and its text, so a test can read the window's
  // history from calls in order.
  void ShowWaitWindow(const std::string& caption, const std::string& detail) override {
    calls.push_back("show " + caption + " | " + detail);
  }
  void SetProgressCaption(const std::string& caption) override {
    calls.push_back("caption " + caption);
  }
  void SetProgressDetail(const std::string& detail) override {
    calls.push_back("detail " + detail);
  }
  void CloseProgress() override { calls.push_back("close"); }
  std::vector<std::string> calls;
};

class FolderScanTest : public ::testing::Test {
 protected:
  // The root ends in a slash, so expected paths are built by plain concatenation. The scans folder
  // exists only after a Touch, so a test that touches nothing scans a missing root.
  std::string Root() const { return dir_.Path().string() + "/scans/"; }
  void Touch(const std::string& relative) {
    const auto path = std::filesystem::path(Root()) / relative;
    // Parent folders are created first, so a name like sub/b.jpg needs no separate step.
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path.string(), "x");
  }
  std::vector<std::string> Scan(const std::string& patterns,
                                const std::set<FileIdentity>& leftOut = {}) {
    // The list starts with a stale entry, and the exact-list expectations show that ScanFolder
    // replaces what the list held.
    std::vector<std::string> list = {"left over from before"};
    unscanned_ = ScanFolder(Root(), list, patterns, progress_, leftOut);
    return list;
  }
  // An empty relative path gives the root itself. A failed lookup marks the test failed but
  // returns a default identity so the test can go on.
  FileIdentity IdentityIn(const std::string& relative) const {
    const std::optional<FileIdentity> identity = IdentityOf(Root() + relative);
    EXPECT_TRUE(identity.has_value()) << relative;
    return identity.value_or(FileIdentity{});
  }

  ScopedTempDir dir_;
  RecordingProgress progress_;
  std::vector<UnscannedFolder> unscanned_;
};

TEST_F(FolderScanTest, SubFolderFilesStandWhereTheSubFolderStands) {
  Touch("z.jpg");
  Touch("sub/b.jpg");
  Touch("a.jpg");
  Touch("Sub2/c.JPG");
  // c.JPG matching *.jpg shows case-insensitive matching, and the files of sub/ and Sub2/ come
  // between a.jpg and z.jpg.
  EXPECT_EQ(Scan("*.jpg,*.tif"),
            (std::vector<std::string>{Root() + "a.jpg", Root() + "sub/b.jpg", Root() + "Sub2/c.JPG",
                                      Root() + "z.jpg"}));
  // The window opens naming the root, with a count of zero, before any file is found.
  EXPECT_EQ(progress_.calls.front(), "show 正在检索,请稍等......" + Root() + " | 已检索到0个文件");
  EXPECT_EQ(progress_.calls.back(), "close");
  EXPECT_NE(std::find(progress_.calls.begin(), progress_.calls.end(), "detail 已检索到4个文件"),
            progress_.calls.end());
  EXPECT_NE(std::find(progress_.calls.begin(), progress_.calls.end(),
                      "caption 正在检索,请稍等......" + Root() + "sub/"),
            progress_.calls.end());
}

TEST_F(FolderScanTest, ClutterIsLeftOutAndHiddenFilesAreListed) {
  for (const char* name :
       {"~$report.jpg", "Thumbs.db", "DESKTOP.INI", "vssver.scc", "$RECYCLE.BIN/x.jpg",
        "System Volume Information/y.jpg", "notes-$Recycle.Bin.jpg", ".photo.jpg", "keep me.jpg"}) {
    Touch(name);
  }
  // The dot file is listed, while Office lock files, Thumbs.db, DESKTOP.INI, vssver.scc and the
  // recycle-bin and volume-information folders are not, whatever the case of the name.
  EXPECT_EQ(Scan("*.*"), (std::vector<std::string>{Root() + ".photo.jpg", Root() + "keep me.jpg"}));
}

TEST_F(FolderScanTest, MissingRootGivesAnEmptyListAndNoWindow) {
  // A missing root and a root that is a plain file both give an empty list, no unscanned folder
  // and no window.
  EXPECT_TRUE(Scan("*.*").empty());
  EXPECT_TRUE(unscanned_.empty());
  EXPECT_TRUE(progress_.calls.empty());
  WriteFileBytes(dir_.File("scans"), "a file, not a folder");
  EXPECT_TRUE(Scan("*.*").empty());
  EXPECT_TRUE(unscanned_.empty());
  EXPECT_TRUE(progress_.calls.empty());
}

// A run's own output and log folders inside its input, also reached through a link.
TEST_F(FolderScanTest, LeftOutFoldersAreNotWalkedWhateverPathLeadsThere) {
  Touch("a.jpg");
  Touch("sub/c.jpg");
  Touch("out/a.pdf");
  Touch("out/sub/c.pdf");
  Touch("logs/处理日志_合格.txt");
  // The link makes out reachable a second time; the left-out set holds identities, so this path is
  // skipped too.
  std::filesystem::create_directory_symlink(Root() + "out", Root() + "sub/link to out");
  const std::set<FileIdentity> leftOut = {IdentityIn("out"), IdentityIn("logs")};
  EXPECT_EQ(Scan("*.*", leftOut),
            (std::vector<std::string>{Root() + "a.jpg", Root() + "sub/c.jpg"}));
  EXPECT_TRUE(unscanned_.empty());
  // The root is walked even when it is left out: a run that writes beside its images.
  EXPECT_EQ(Scan("*.jpg", {IdentityIn("")}),
            (std::vector<std::string>{Root() + "a.jpg", Root() + "sub/c.jpg"}));
}

// Opening a pipe would wait for a writer for ever; none of these is an image file.
TEST_F(FolderScanTest, OnlyRegularFilesAndLinksToThemAreListed) {
  Touch("a.tif");
  // The pipe's name matches the pattern, so only its file type can keep it off the list.
  ASSERT_EQ(mkfifo((Root() + "pipe.tif").c_str(), 0644), 0) << std::strerror(errno);
  std::filesystem::create_symlink(Root() + "pipe.tif", Root() + "link to pipe.tif");
  std::filesystem::create_symlink("/dev/null", Root() + "device.tif");
  std::filesystem::create_symlink(Root() + "a.tif", Root() + "link to a.tif");
  std::filesystem::create_symlink(Root() + "gone.tif", Root() + "dangling.tif");
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Root() + "socket.tif";
  // sun_path has a fixed size, so a longer path would be cut short and bind the wrong name.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int bound = bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  // errno is saved before close, which may overwrite it.
  const int bindError = errno;
  close(socketFd);
  ASSERT_EQ(bound, 0) << std::strerror(bindError);

  EXPECT_EQ(Scan("*.tif"), (std::vector<std::string>{Root() + "a.tif", Root() + "link to a.tif"}));
  EXPECT_TRUE(unscanned_.empty());
}

TEST_F(FolderScanTest, FoldersBeyondThePathLimitAreReportedAndTheRestListed) {
  Touch("top.jpg");
  Touch("zz/b.jpg");
  // DeepFolders builds nested folders until some paths reach PATH_MAX, which the next lines
  // assert.
  const DeepFolders deep(Root(), 22, 200, "deep.jpg");
  const int unreachable = deep.FirstBeyondPathLimit();
  ASSERT_GE(deep.Folder(unreachable).size(), static_cast<std::size_t>(PATH_MAX));

  EXPECT_EQ(Scan("*.jpg"), (std::vector<std::string>{Root() + "top.jpg", Root() + "zz/b.jpg"}));
  // Only the first folder beyond the limit is reported; the folders below it are never reached.
  ASSERT_EQ(unscanned_.size(), 1u);
  EXPECT_EQ(unscanned_[0].folder, deep.Folder(unreachable));
  EXPECT_EQ(unscanned_[0].error, ENAMETOOLONG);
  EXPECT_EQ(progress_.calls.back(), "close");

  // A root beyond the limit cannot even be looked at.
  std::vector<std::string> list;
  progress_.calls.clear();
  // The root itself is too long, so it comes back as the only unscanned folder and no window is
  // shown.
  const std::vector<UnscannedFolder> unscanned =
      ScanFolder(deep.Folder(22), list, "*.jpg", progress_);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(unscanned, (std::vector<UnscannedFolder>{{deep.Folder(22), ENAMETOOLONG}}));
  EXPECT_TRUE(progress_.calls.empty());
}

TEST_F(FolderScanTest, FoldersThatCannotBeReadOrLookedIntoAreReported) {
  // The superuser passes permission checks, so the chmod calls below would deny nothing.
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind the superuser";
  }
  Touch("a.jpg");
  Touch("locked/b.jpg");
  Touch("no search/c.jpg");
  Touch("z.jpg");
  // Mode 0 forbids listing, and 0444 allows listing but not entering, since it has no search bit.
  // Both are reported with EACCES.
  ASSERT_EQ(chmod((Root() + "locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((Root() + "no search").c_str(), 0444), 0);
  const std::vector<std::string> list = Scan("*.jpg");
  // The modes are restored before any expectation so the temporary tree can be removed.
  chmod((Root() + "locked").c_str(), 0755);
  chmod((Root() + "no search").c_str(), 0755);

  EXPECT_EQ(list, (std::vector<std::string>{Root() + "a.jpg", Root() + "z.jpg"}));
  EXPECT_EQ(unscanned_, (std::vector<UnscannedFolder>{{Root() + "locked/", EACCES},
                                                      {Root() + "no search/", EACCES}}));
}

TEST_F(FolderScanTest, LinkedFoldersLeadingBackUpAreNotWalkedForever) {
  Touch("a.jpg");
  // The loop link leads back to the root, yet a.jpg appears only once.
  std::filesystem::create_directory_symlink(Root(), Root() + "loop");
  EXPECT_EQ(Scan("*.jpg"), (std::vector<std::string>{Root() + "a.jpg"}));
}

TEST_F(FolderScanTest, NamesEndingInBlanksAndWildcardCharactersAreListed) {
  // Trailing blanks and wildcard characters in names are kept literally, in both folders and
  // files.
  Touch("trail /a.jpg");
  Touch("b.jpg ");
  Touch("s*.jpg");
  Touch("pic?.jpg");
  EXPECT_EQ(Scan("*.jpg"), (std::vector<std::string>{Root() + "b.jpg ", Root() + "pic?.jpg",
                                                     Root() + "s*.jpg", Root() + "trail /a.jpg"}));
}

TEST(PathKind, TellsFilesFoldersAndNothing) {
  ScopedTempDir dir;
  WriteFileBytes(dir.File("f"), "x");
  EXPECT_EQ(PathKind(dir.File("f")), PathKindResult::File);
  // The folder name keeps its trailing blank, and the name without it is missing, so PathKind does
  // no trimming.
  std::filesystem::create_directory(dir.File("trail "));
  EXPECT_EQ(PathKind(dir.File("trail ")), PathKindResult::Folder);
  EXPECT_EQ(PathKind(dir.File("trail")), PathKindResult::Missing);
  EXPECT_EQ(PathKind(dir.File("missing")), PathKindResult::Missing);
}

}  // namespace
}  // namespace pagefold
