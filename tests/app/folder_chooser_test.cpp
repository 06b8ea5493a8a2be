/*
 * Tests three helpers used by the folder chooser: trimming a chosen path and ending it with a
 * slash, turning a combo index into an OCR language number, and the modal notice box. The notice
 * test reads the box from a zero-delay timer. That timer only fires once ShowNotice's modal loop
 * is running, and it records the caption, text, flags and buttons before clicking OK to end the
 * loop.
 */
#include "app/folder_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "app/window_run_view.h"
#include "app_test_support.h"

namespace pagefold {
namespace {

TEST(NormaliseChosenFolder, AppendsOneSlashAndKeepsTheRoot) {
  // The root keeps its single slash and an empty choice stays empty, so no lone "/" is invented.
  // Surrounding spaces are trimmed before the slash is added.
  EXPECT_EQ(app::NormaliseChosenFolder("/"), "/");
  EXPECT_EQ(app::NormaliseChosenFolder("/data"), "/data/");
  EXPECT_EQ(app::NormaliseChosenFolder(" /data/扫描 "), "/data/扫描/");
  EXPECT_EQ(app::NormaliseChosenFolder("/data/"), "/data/");
  EXPECT_EQ(app::NormaliseChosenFolder(""), "");
}

TEST(OcrLanguageFromIndex, KeepsOneToSixAndMakesAnythingElseNought) {
  // Negative indices and those past six all give zero.
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {6, 6}, {7, 0}, {100, 0}};
  for (const auto& [index, language] : cases) {
    EXPECT_EQ(app::OcrLanguageFromIndex(index), language) << index;
  }
}

TEST(ShowNotice, IsAnOkBoxCaptionedTipAboveAllWindows) {
  QString caption, text;
  bool onTop = false;
  QMessageBox::StandardButtons buttons;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
    buttons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });
  // The timer lambda has closed the box by the time this returns, so the recorded fields are
  // already filled in below.
  EXPECT_EQ(app::ShowNotice("生成完毕!"), QMessageBox::Ok);
  EXPECT_EQ(caption.toStdString(), "提示");
  EXPECT_EQ(text.toStdString(), "生成完毕!");
  EXPECT_TRUE(onTop);
  EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
}  // namespace pagefold
