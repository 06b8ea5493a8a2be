#include "app/tiff_tool_page.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QSignalBlocker>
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
  TiffToolPageTest() : page_(dialogs_, nullptr) { page_.resize(900, 600); }

  // Fills the list without the user's choice of an item, which would load the preview.
  void Fill(const std::vector<std::string>& files, int selected) {
    const QSignalBlocker quiet(page_.List());
    for (const std::string& file : files) {
      page_.List()->addItem(QString::fromStdString(file));
    }
    page_.List()->setCurrentRow(selected);
  }
  std::string Order() const {
    std::string order;
    for (const std::string& file : page_.Files()) {
      order += file;
    }
    return order;
  }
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
  for (const char* letter = GetParam().list; *letter != '\0'; ++letter) {
    files.emplace_back(1, *letter);
  }
  Fill(files, GetParam().selected);
  Click(GetParam().button);
  EXPECT_EQ(Order(), GetParam().expected);
  EXPECT_EQ(page_.List()->currentRow(), GetParam().selectedAfter);
  EXPECT_FALSE(page_.Preview()->View()->HasImage()) << "buttons do not load the preview";
  EXPECT_EQ(page_.Preview()->title(), "-");
}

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

TEST_F(TiffToolPageTest, AddingSelectsTheFirstFileOnlyWhenNothingWasSelected) {
  dialogs_.imageFiles = {"x", "y"};
  Click("SpeedButton3");
  EXPECT_EQ(Order(), "xy");
  EXPECT_EQ(page_.List()->currentRow(), 0);
  EXPECT_TRUE(dialogs_.errors.empty()) << "the files are not read until the user selects one";
  {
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
  dialogs_.tiffFile = dir.File("out/both");  // no extension: ".tif" is added
  Click("SpeedButton9");
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"生成完毕!"});
  EXPECT_EQ(app::CurrentProgressForm(), nullptr) << "the progress window is closed";
  const auto info = testing::RunCommand({"tiffinfo", dir.File("out/both.tif")});
  EXPECT_EQ(info.exitCode, 0);
  std::size_t pages = 0;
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
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"文件不存在!" + dir.File("missing.png")});
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_EQ(app::CurrentProgressForm(), nullptr);
}

TEST_F(TiffToolPageTest, ChoosingAFilePreviewsItFittedIntoTheView) {
  ScopedTempDir dir;
  const std::string image = dir.File("wide.tif");
  WriteTiff(image, RgbBitmap(400, 100), {96, 96}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  const std::string text = dir.File("notes.tif");
  testing::WriteFileBytes(text, "not an image");
  dialogs_.imageFiles = {image, text};
  Click("SpeedButton3");
  EXPECT_FALSE(page_.Preview()->View()->HasImage());
  page_.show();
  page_.List()->setCurrentRow(1);  // as the user's choice does
  EXPECT_EQ(dialogs_.errors, std::vector<std::string>{"图像加载失败!"});
  EXPECT_FALSE(page_.Preview()->View()->HasImage());
  EXPECT_EQ(page_.Preview()->title(), "-");
  page_.List()->setCurrentRow(0);
  ASSERT_TRUE(page_.Preview()->View()->HasImage());
  EXPECT_EQ(page_.Preview()->View()->Image().size(), QSize(400, 100));
  const double zoom = page_.Preview()->View()->Zoom();
  EXPECT_EQ(page_.Preview()->title(), app::ZoomText(zoom));
  EXPECT_DOUBLE_EQ(zoom, page_.Preview()->View()->contentsRect().width() / 400.0 * 100);
}

}  // namespace
}  // namespace pagefold
