#include "batch/folder_scan.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Records the progress window calls.
class RecordingProgress : public ProgressWindow {
 public:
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
  std::string Root() const { return dir_.Path().string() + "/scans/"; }
  void Touch(const std::string& relative) {
    const auto path = std::filesystem::path(Root()) / relative;
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path.string(), "x");
  }
  std::vector<std::string> Scan(const std::string& patterns) {
    std::vector<std::string> list = {"left over from before"};
    ScanFolder(Root(), list, patterns, progress_);
    return list;
  }

  ScopedTempDir dir_;
  RecordingProgress progress_;
};

TEST_F(FolderScanTest, SubFolderFilesStandWhereTheSubFolderStands) {
  Touch("z.jpg");
  Touch("sub/b.jpg");
  Touch("a.jpg");
  Touch("Sub2/c.JPG");
  EXPECT_EQ(Scan("*.jpg,*.tif"),
            (std::vector<std::string>{Root() + "a.jpg", Root() + "sub/b.jpg", Root() + "Sub2/c.JPG",
                                      Root() + "z.jpg"}));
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
  EXPECT_EQ(Scan("*.*"), (std::vector<std::string>{Root() + ".photo.jpg", Root() + "keep me.jpg"}));
}

TEST_F(FolderScanTest, MissingRootGivesAnEmptyListAndNoWindow) {
  EXPECT_TRUE(Scan("*.*").empty());
  EXPECT_TRUE(progress_.calls.empty());
}

TEST_F(FolderScanTest, LinkedFoldersLeadingBackUpAreNotWalkedForever) {
  Touch("a.jpg");
  std::filesystem::create_directory_symlink(Root(), Root() + "loop");
  EXPECT_EQ(Scan("*.jpg"), (std::vector<std::string>{Root() + "a.jpg"}));
}

TEST_F(FolderScanTest, NamesEndingInBlanksAndWildcardCharactersAreListed) {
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
  std::filesystem::create_directory(dir.File("trail "));
  EXPECT_EQ(PathKind(dir.File("trail ")), PathKindResult::Folder);
  EXPECT_EQ(PathKind(dir.File("trail")), PathKindResult::Missing);
  EXPECT_EQ(PathKind(dir.File("missing")), PathKindResult::Missing);
}

}  // namespace
}  // namespace pagefold
