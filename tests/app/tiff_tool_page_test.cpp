/*
 * Tests the multi-page TIFF tool page with scripted dialogs. The tests fill its list, click its
 * buttons by objectName and check the list order, the current row, the preview and the dialogs
 * that were used. The list buttons remove items, move them and add files, and one button builds
 * the TIFF file. Selecting an item through a real signal loads its preview, so the tests block
 * signals whenever they only want to fill or select. Parameter tables cover the button moves and
 * the ways the current item can change.
 */
#include "app/tiff_tool_page.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>

#include "app/image_view.h"
#include "app/preview_pane.h"
#include "app_test_support.h"
#include "image/image_writers.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::ScriptedDialogs;

class TiffToolPageTest : public ::testing::Test {
 protected:
  // dialogs_ is declared before page_, so it is built first and can be handed to the page.
  TiffToolPageTest() : page_(dialogs_, nullptr) { page_.resize(900, 600); }

  // Fills the list without the user's choice of an item, which would load the preview.
  void Fill(const std::vector<std::string>& files, int selected) {
    // With signals blocked, setting the current row does not load a preview, because the names
    // need not be real files.
    const QSignalBlocker quiet(page_.List());
    for (const std::string& file : files) {
      page_.List()->addItem(QString::fromStdString(file));
    }
    page_.List()->setCurrentRow(selected);
  }
  // With one-letter file names, the joined names spell the order, for example "cabd".
  std::string Order() const {
    std::string order;
    for (const std::string& file : page_.Files()) {
      order += file;
    }
    return order;
  }
  // Buttons are found by objectName and clicked through the widget itself, so the real slot runs.
  void Click(const char* button) {
    page_.findChild<QToolButton*>(QString::fromLatin1(button))->click();
  }

  ScriptedDialogs dialogs_;
  app::TiffToolPage page_;
};

struct ListButtonRow {
  const char* list;      // one letter per listed file
  int selected;          // the current row before the click; -1 for none
  const char* button;    // objectName of the button
  const char* expected;  // the list afterwards
  int selectedAfter;     // the current row afterwards
};

void PrintTo(const ListButtonRow& row, std::ostream* out) {
  *out << row.button << " on " << row.list << " row " << row.selected;
}

class ListButtonTest : public TiffToolPageTest,
                       public ::testing::WithParamInterface<ListButtonRow> {};

TEST_P(ListButtonTest, ReordersTheListAndSelects) {
  std::vector<std::string> files;
  // Each letter of the row's list becomes one file name, so "abc" lists a, b and c.
  for (const char* letter = GetParam().list; *letter != '\0'; ++letter) {
    files.emplace_back(1, *letter);
  }
  Fill(files, GetParam().selected);
  Click(GetParam().button);
  EXPECT_EQ(Order(), GetParam().expected);
  EXPECT_EQ(page_.List()->currentRow(), GetParam().selectedAfter);
  EXPECT_FALSE(page_.Preview()->View()->HasImage()) << "the listed names are no image files";
  EXPECT_EQ(page_.Preview()->title(), "-");
}

// Each button works on the current row and the selection follows the moved item: SpeedButton5 on c
// in "abcd" gives "cabd" with row 0. Removing an item selects row 0, or nothing once the list is
// empty. With no current row, nothing changes.
INSTANTIATE_TEST_SUITE_P(Buttons, ListButtonTest,
                         ::testing::ValuesIn(std::vector<ListButtonRow>{
                             {"abc", 2, "SpeedButton4", "ab", 0},  // "-" on the last of three
                             {"a", 0, "SpeedButton4", "", -1},     // "-" on the only item
                             {"abc", -1, "SpeedButton4", "abc", -1},
                             {"abcd", 2, "SpeedButton5", "cabd", 0},  // to the top
                             {"abcd", 0, "SpeedButton5", "abcd", 0},
                             {"abcd", 2, "SpeedButton6", "acbd", 1},  // up
                             {"abcd", 0, "SpeedButton6", "abcd", 0},
                             {"abcd", -1, "SpeedButton6", "abcd", -1},
                             {"abcd", 1, "SpeedButton7", "acbd", 2},  // down
                             {"abcd", 3, "SpeedButton7", "abcd", 3},
                             {"abcd", 1, "SpeedButton8", "acdb", 3},  // to the bottom
                             {"abcd", 3, "SpeedButton8", "abcd", 3},
                             {"abcd", -1, "SpeedButton8", "abcd", -1},
                         }));

// "+" selects the first file only when no row was current. An empty choice leaves the list as it
// was.
TEST_F(TiffToolPageTest, AddingSelectsTheFirstFileOnlyWhenNothingWasSelected) {
  dialogs_.imageFiles = {"x", "y"};
  Click("SpeedButton3");
  EXPECT_EQ(Order(), "xy");
  EXPECT_EQ(page_.List()->currentRow(), 0);
  EXPECT_TRUE(dialogs_.errors.empty()) << "the files are not read until the user selects one";
  {
    // The selection change is kept quiet so that it loads no preview.
    const QSignalBlocker quiet(page_.List());
    page_.List()->setCurrentRow(1);
  }
  dialogs_.imageFiles = {"z"};
  Click("SpeedButton3");
  EXPECT_EQ(Order(), "xyz");
  EXPECT_EQ(page_.List()->currentRow(), 1);
  dialogs_.imageFiles = {};
  Click("SpeedButton3");
  EXPECT_EQ(Order(), "xyz");
}

// With an empty list, SpeedButton9 returns before any save dialog, so the dialog counter stays at
// 0.
TEST_F(TiffToolPageTest, BuildWithAnEmptyListOpensNoDialog) {
  Click("SpeedButton9");
  EXPECT_EQ(dialogs_.opened, 0);
  EXPECT_TRUE(dialogs_.notices.empty());
}

TEST_F(TiffToolPageTest, BuildWritesTheListedPagesAndAnnouncesIt) {
  ScopedTempDir dir;
  const std::string image = dir.File("page.tif");
  WriteTiff(image, GreyBitmap(30, 20), {150, 150}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  Fill({image, image}, 0);
  // The folder "out" is not made by the test.
  dialogs_.tiffFile = dir.File("out/both");  // no extension: ".tif" is added
  Click("SpeedButton9");
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"生成完毕!"});
  EXPECT_EQ(app::CurrentProgressForm(), nullptr) << "the progress window is closed";
  const auto info = testing::RunCommand({"tiffinfo", dir.File("out/both.tif")});
  EXPECT_EQ(info.exitCode, 0);
  std::size_t pages = 0;
  // The search starts one past each match, so every "TIFF Directory" line, one per page, is
  // counted once: two listed pages give 2.
  for (std::size_t at = 0; (at = info.output.find("TIFF Directory", at)) != std::string::npos;
       ++at) {
    ++pages;
  }
  EXPECT_EQ(pages, 2u) << info.output;
}

TEST_F(TiffToolPageTest, AFailedBuildClosesTheProgressWindowAndShowsTheError) {
  ScopedTempDir dir;
  Fill({dir.File("missing.png")}, 0);
  dialogs_.tiffFile = dir.File("out.tif");
  Click("SpeedButton9");
  // The error names the missing file after the fixed message. No success notice is shown, and the
  // progress window is still closed.
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"文件不存在!" + dir.File("missing.png")});
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_EQ(app::CurrentProgressForm(), nullptr);
}

TEST_F(TiffToolPageTest, ChoosingAFilePreviewsItFittedIntoTheView) {
  ScopedTempDir dir;
  const std::string image = dir.File("wide.tif");
  WriteTiff(image, RgbBitmap(400, 100), {96, 96}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  const std::string text = dir.File("notes.tif");
  // The file has a .tif name but holds text, so loading it fails.
  testing::WriteFileBytes(text, "not an image");
  dialogs_.imageFiles = {image, text};
  Click("SpeedButton3");
  EXPECT_FALSE(page_.Preview()->View()->HasImage());
  page_.show();
  // The signals are not blocked here, so changing the row loads the preview as a user's click
  // would.
  page_.List()->setCurrentRow(1);  // as the user's choice does
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"图像加载失败!"});
  EXPECT_FALSE(page_.Preview()->View()->HasImage());
  EXPECT_EQ(page_.Preview()->title(), "-");
  page_.List()->setCurrentRow(0);
  ASSERT_TRUE(page_.Preview()->View()->HasImage());
  EXPECT_EQ(page_.Preview()->View()->Image().size(), QSize(400, 100));
  const double zoom = page_.Preview()->View()->Zoom();
  EXPECT_EQ(page_.Preview()->title(), app::ZoomText(zoom));
  // The zoom fits the 400-pixel width into the view. For example, a view 200 pixels wide gives 200
  // / 400 * 100 = 50%.
  EXPECT_DOUBLE_EQ(zoom, page_.Preview()->View()->contentsRect().width() / 400.0 * 100);
}

TEST_F(TiffToolPageTest, PlusAndMinusShowPicturesAndAreNamedByTheirHints) {
  for (const char* name : {"SpeedButton3", "SpeedButton4"}) {
    const auto* button = page_.findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_FALSE(button->icon().isNull()) << name;
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    EXPECT_FALSE(button->toolTip().isEmpty()) << name;
    EXPECT_EQ(button->accessibleName(), button->toolTip()) << name;
  }
}

// How the list's current item changes, after "+" has listed the files (selecting the first one
// without previewing it) and, when `start` is not negative, a click on the item at `start`.
enum class Change { Click, Key, Remove };

// Each file has its own width, so the previewed width tells which file is shown.
struct CurrentRow {
  int files;      // listed files: widths 40, 50, 60 ... pixels, in order
  int start;      // the item clicked first; -1 for none
  Change change;  // then this
  int argument;   // the row clicked, or the key pressed in the list
  int shown;      // the width of the previewed image afterwards; 0 for an empty preview
};

void PrintTo(const CurrentRow& row, std::ostream* out) {
  *out << row.files << " files, from row " << row.start;
  switch (row.change) {
    case Change::Click:
      *out << ", click on row " << row.argument;
      break;
    case Change::Key:
      *out << ", key " << QKeySequence(row.argument).toString().toStdString();
      break;
    case Change::Remove:
      *out << ", remove";
      break;
  }
}

class PreviewFollowsTest : public TiffToolPageTest,
                           public ::testing::WithParamInterface<CurrentRow> {
 protected:
  // The click goes to the list's viewport at the centre of the item, where a real mouse press
  // lands.
  void ClickRow(int row) {
    QListWidget* list = page_.List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
  }

  ScopedTempDir dir_;
};

TEST_P(PreviewFollowsTest, PreviewShowsTheCurrentItem) {
  const CurrentRow& row = GetParam();
  for (int file = 0; file < row.files; ++file) {
    const std::string path = dir_.File(std::to_string(file) + ".tif");
    WriteTiff(path, GreyBitmap(40 + 10 * file, 10), {96, 96}, TiffCompression::Lzw,
              TiffWriteMode::NewFile);
    dialogs_.imageFiles.push_back(path);
  }
  // The page must be shown so that item rectangles exist and clicks and keys reach the list.
  page_.show();
  Click("SpeedButton3");
  if (row.start >= 0) {
    ClickRow(row.start);
  }
  switch (row.change) {
    case Change::Click:
      ClickRow(row.argument);
      break;
    case Change::Key:
      QTest::keyClick(page_.List(), static_cast<Qt::Key>(row.argument));
      break;
    case Change::Remove:
      Click("SpeedButton4");
      break;
  }
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  const app::ImageView* view = page_.Preview()->View();
  if (row.shown == 0) {
    EXPECT_FALSE(view->HasImage());
    EXPECT_EQ(page_.Preview()->title(), "-");
    return;
  }
  ASSERT_TRUE(view->HasImage());
  EXPECT_EQ(view->Image().width(), row.shown);
  const QListWidgetItem* current = page_.List()->currentItem();
  ASSERT_NE(current, nullptr);
  // The width gives back the index of the file: 60 pixels is (60 - 40) / 10 = file 2.
  EXPECT_EQ(current->text().toStdString(), dialogs_.imageFiles[(row.shown - 40) / 10]);
  EXPECT_EQ(page_.Preview()->title(), app::ZoomText(view->Zoom()));
}

// After "+", row 0 is current but not shown, so clicking it still previews 40. Removing the
// current item makes the first one current: removing row 0 leaves b first, so 50 is shown.
INSTANTIATE_TEST_SUITE_P(Changes, PreviewFollowsTest,
                         ::testing::ValuesIn(std::vector<CurrentRow>{
                             {3, -1, Change::Click, 2, 60},  // another item
                             {3, -1, Change::Click, 0, 40},  // the current one, not yet shown
                             {3, 2, Change::Click, 2, 60},   // the current one, shown
                             {3, 0, Change::Key, Qt::Key_Down, 50},
                             {3, 2, Change::Key, Qt::Key_Up, 50},
                             {3, 1, Change::Key, Qt::Key_Home, 40},
                             {3, -1, Change::Key, Qt::Key_End, 60},
                             {3, 2, Change::Remove, 0, 40},  // the first item becomes current
                             {3, 0, Change::Remove, 0, 50},
                             {3, -1, Change::Remove, 0, 50},  // removed before it was shown
                             {1, 0, Change::Remove, 0, 0},    // the list is empty
                         }));

TEST_F(TiffToolPageTest, TheZoomKeysWorkWithTheFocusInTheList) {
  page_.show();
  page_.activateWindow();
  // Key presses reach the list only in an active window, so the test stops if the window never
  // becomes active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page_));
  page_.List()->setFocus();
  page_.Preview()->View()->SetZoom(100);
  // Ctrl+Plus is pressed in the list, yet the zoom changes by one step, from 100 to 125.
  QTest::keyClick(page_.List(), Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(page_.Preview()->View()->Zoom(), 125);
  EXPECT_EQ(page_.Preview()->title(), "125%");
}

}  // namespace
}  // namespace pagefold
