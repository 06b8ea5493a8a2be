/*
 * Tests the Qt dialogs that the program shows to the user, and the settings entries that remember
 * the last folder of each kind. LastFolder and KeepLastFolder read and write a [Folders] section
 * in the settings file. QtUserDialogs uses them to open each file or folder dialog where the last
 * one of its kind was left. The helper WhenShown schedules a check that runs inside the modal
 * dialog's own event loop, so it must be called before the call that opens the dialog.
 */
#include "app/user_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>

#include "app/folder_chooser.h"
#include "app/folder_memory.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using app::FolderKind;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// The trailing slash matches the form in which LastFolder returns folders.
std::string Home() {
  return QDir::homePath().toStdString() + "/";
}

// Runs `inspect` on the modal dialog that `open` shows, once it is up.
template <typename Dialog>
void WhenShown(const std::function<void(Dialog&)>& inspect) {
  // A zero-delay timer fires only once the modal dialog's event loop is running. A failed ASSERT
  // returns from the lambda alone, not from the test.
  QTimer::singleShot(0, [inspect] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    inspect(*dialog);
  });
}

class FolderMemoryTest : public ::testing::Test {
 protected:
  std::string Settings() const { return dir_.File("pagefold.ini"); }
  // Creates the folder before returning it with a trailing slash, because only existing folders
  // are given back.
  std::string Folder(const char* name) const {
    std::filesystem::create_directories(dir_.File(name));
    return dir_.File(name) + "/";
  }
  ScopedTempDir dir_;
};

TEST_F(FolderMemoryTest, KeepsOneFolderPerKindInTheSettingsFile) {
  WriteFileBytes(Settings(), "[Form1]\r\ne_ext=*.tif\r\n");
  app::KeepLastFolder(Settings(), FolderKind::Image, Folder("扫描"));
  // Kept without a slash, the folder is returned with one. It is created first because a folder
  // that does not exist is not returned.
  app::KeepLastFolder(Settings(), FolderKind::Pdf, dir_.File("pdf"));  // no slash yet
  Folder("pdf");
  app::KeepLastFolder(Settings(), FolderKind::Tiff, Folder("tiff"));
  EXPECT_EQ(app::LastFolder(Settings(), FolderKind::Image), Folder("扫描"));
  EXPECT_EQ(app::LastFolder(Settings(), FolderKind::Pdf), Folder("pdf"));
  EXPECT_EQ(app::LastFolder(Settings(), FolderKind::Tiff), Folder("tiff"));
  // The new section is added after the existing content with CRLF line ends, and the existing key
  // is left as it was.
  EXPECT_EQ(ReadFileBytes(Settings()), "[Form1]\r\ne_ext=*.tif\r\n[Folders]\r\nLastImageFolder=" +
                                           Folder("扫描") + "\r\nLastPdfFolder=" + Folder("pdf") +
                                           "\r\nLastTiffFolder=" + Folder("tiff") + "\r\n");
}

// Three cases fall back to the home folder: a folder never kept, a folder since removed, and a
// kept path that is a plain file.
TEST_F(FolderMemoryTest, AFolderThatIsGoneOrWasNeverKeptGivesTheHomeFolder) {
  EXPECT_EQ(app::LastFolder(Settings(), FolderKind::Image), Home());
  app::KeepLastFolder(Settings(), FolderKind::Pdf, Folder("gone"));
  std::filesystem::remove(dir_.File("gone"));
  EXPECT_EQ(app::LastFolder(Settings(), FolderKind::Pdf), Home());
  WriteFileBytes(dir_.File("file"), "x");
  app::KeepLastFolder(Settings(), FolderKind::Tiff, dir_.File("file"));
  EXPECT_EQ(app::LastFolder(Settings(), FolderKind::Tiff), Home()) << "not a folder";
}

struct FileDialogRow {
  const char* name;
  const char* title;
  FolderKind kind;
  bool opens;  // picks an existing file rather than naming a new one
  std::function<std::string(app::QtUserDialogs&)> open;  // the chosen file, or the first one
};

void PrintTo(const FileDialogRow& row, std::ostream* out) {
  *out << row.name;
}

class FileDialogTest : public FolderMemoryTest,
                       public ::testing::WithParamInterface<FileDialogRow> {};

TEST_P(FileDialogTest, OpensLargeInTheLastFolderAndKeepsTheNewOne) {
  const std::string before = Folder("before");
  const std::string after = Folder("after");
  if (GetParam().opens) {
    // Open dialogs need an existing file to select. A save dialog needs none.
    WriteFileBytes(after + "page.tif", "II*");
  }
  app::KeepLastFolder(Settings(), GetParam().kind, before);
  app::QtUserDialogs dialogs(Settings());
  WhenShown<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle().toStdString(), GetParam().title);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString() + "/", before);
    // The non-native Qt dialog is required, so that its size and tree view can be checked.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.size(), QSize(900, 600));
    const auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    EXPECT_GE(details->header()->sectionSize(0), 400) << "room for long names";
    dialog.selectFile(QString::fromStdString(after + "page.tif"));
    static_cast<QDialog&>(dialog).accept();  // QFileDialog hides it
  });
  EXPECT_EQ(GetParam().open(dialogs), after + "page.tif");
  // Accepting a file in "after" makes "after" the folder remembered for that kind.
  EXPECT_EQ(app::LastFolder(Settings(), GetParam().kind), after);
}

INSTANTIATE_TEST_SUITE_P(EveryFileDialog, FileDialogTest,
                         ::testing::ValuesIn(std::vector<FileDialogRow>{
                             {"OpenImageFile", "请选择图像文件", FolderKind::Image, true,
                              [](app::QtUserDialogs& dialogs) { return dialogs.OpenImageFile(); }},
                             {"OpenImageFiles", "请选择要合并的图像文件", FolderKind::Image, true,
                              [](app::QtUserDialogs& dialogs) {
                                const std::vector<std::string> files = dialogs.OpenImageFiles();
                                return files.empty() ? std::string() : files.front();
                              }},
                             {"SaveTiffFile", "请选择多页TIFF保存路径", FolderKind::Tiff, false,
                              [](app::QtUserDialogs& dialogs) { return dialogs.SaveTiffFile(); }},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// The new style remembers the Pdf folder and the old style the Image folder. Each first starts at
// home, then at the folder it chose before. Cancelling returns an empty string.
TEST_F(FolderMemoryTest, FolderChoosersStartInTheirLastFolderAndKeepTheChosenOne) {
  app::QtUserDialogs dialogs(Settings());
  for (const bool newStyle : {true, false}) {
    const FolderKind kind = newStyle ? FolderKind::Pdf : FolderKind::Image;
    std::string started;
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
      started = dialog.directory().absolutePath().toStdString() + "/";
      EXPECT_EQ(dialog.windowTitle().toStdString(), "请选择pdf保存路径");
      dialog.setDirectory(QString::fromStdString(Folder(newStyle ? "pdf" : "images")));
      static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(dialogs.ChooseFolder("请选择pdf保存路径", newStyle),
              Folder(newStyle ? "pdf" : "images"));
    EXPECT_EQ(started, Home()) << "nothing kept yet";
    EXPECT_EQ(app::LastFolder(Settings(), kind), Folder(newStyle ? "pdf" : "images"));

    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
      started = dialog.directory().absolutePath().toStdString() + "/";
      dialog.reject();
    });
    EXPECT_EQ(dialogs.ChooseFolder("请选择pdf保存路径", newStyle), "");
    EXPECT_EQ(started, Folder(newStyle ? "pdf" : "images")) << "new style " << newStyle;
  }
}

struct MessageBoxRow {
  const char* name;
  const char* caption;
  std::function<void(app::QtUserDialogs&)> show;
};

void PrintTo(const MessageBoxRow& row, std::ostream* out) {
  *out << row.name;
}

class MessageBoxTest : public ::testing::TestWithParam<MessageBoxRow> {};

// The caption must fit with room for the title-bar buttons: the box is at least 320 pixels wide
// and at least 100 more than the caption's text.
TEST_P(MessageBoxTest, IsCaptionedAndWideEnoughForItsCaption) {
  app::QtUserDialogs dialogs;
  QString caption;
  int width = 0;
  int captionWidth = 0;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    caption = box.windowTitle();
    width = box.width();
    captionWidth = box.fontMetrics().horizontalAdvance(caption);
    box.accept();
  });
  GetParam().show(dialogs);
  EXPECT_EQ(caption.toStdString(), GetParam().caption);
  EXPECT_GE(width, 320);
  EXPECT_GE(width, captionWidth + 100) << "the caption and the title-bar buttons";
}

INSTANTIATE_TEST_SUITE_P(NoticeAndError, MessageBoxTest,
                         ::testing::ValuesIn(std::vector<MessageBoxRow>{
                             {"Notice", "提示",
                              [](app::QtUserDialogs& dialogs) { dialogs.ShowNotice("完毕!"); }},
                             {"Error", app::MainWindow::kTitle,
                              [](app::QtUserDialogs& dialogs) { dialogs.ShowError("失败"); }},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold
