/*
 * Tests the preview pane's zoom handling: the caption text, the menu commands N1 to N6, fitting an
 * image into the view, and Ctrl key and Ctrl wheel input. Zoom is a percentage, and after each
 * command the pane's title must equal ZoomText of the new zoom. The fit tests size an ImageView so
 * that its client area is exactly 1000 x 400 and load a 2000 x 1000 image. The input tests show
 * and activate a pane so that key and wheel events reach the view.
 */
#include "app/preview_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

#include "app/image_view.h"
#include "app_test_support.h"

namespace pagefold {
namespace {

TEST(ZoomText, WritesUpTo15SignificantDigits) {
  EXPECT_EQ(app::ZoomText(100), "100%");
  EXPECT_EQ(app::ZoomText(12.5), "12.5%");
  // 1350 / 38 = 35.526315789473684…, which rounds to 35.5263157894737 at 15 significant digits.
  // Short values such as 100 and 12.5 print without trailing zeros.
  EXPECT_EQ(app::ZoomText(1350.0 / 38), "35.5263157894737%");
}

struct StepRow {
  double before;     // zoom before the command
  const char* item;  // menu item
  double after;      // zoom afterwards
};

void PrintTo(const StepRow& row, std::ostream* out) {
  *out << row.item << " from " << row.before;
}

class ZoomStepTest : public ::testing::TestWithParam<StepRow> {};

TEST_P(ZoomStepTest, ChangesTheZoomAndWritesTheCaptionWithoutAnImage) {
  // A pane made without an image: the table rows show that zoom in adds 5 only below 500 (498
  // gives 503, 500 stays) and zoom out subtracts 5 only above 10 (12 gives 7, 10 stays). Actual
  // size sets 100, and the fit items change nothing.
  app::PreviewPane pane(nullptr);
  pane.View()->SetZoom(GetParam().before);
  pane.Menu()->findChild<QAction*>(QString::fromLatin1(GetParam().item))->trigger();
  EXPECT_DOUBLE_EQ(pane.View()->Zoom(), GetParam().after);
  EXPECT_EQ(pane.title(), app::ZoomText(GetParam().after));
}

INSTANTIATE_TEST_SUITE_P(Commands, ZoomStepTest,
                         ::testing::ValuesIn(std::vector<StepRow>{
                             {498, "N4", 503},  // zoom in
                             {500, "N4", 500},
                             {12, "N5", 7},  // zoom out
                             {10, "N5", 10},
                             {37, "N6", 100},  // actual size
                             {37, "N1", 37},   // fit page: no image, no change
                             {37, "N2", 37},
                             {37, "N3", 37},
                         }));

class FitTest : public ::testing::Test {
 protected:
  // A 2000 x 1000 image in a view whose client area, its frame taken off, is 1000 x 400.
  FitTest() : view_(nullptr) {
    // The frame width is added on both sides, so the contents rectangle is exactly 1000 x 400.
    const int frame = view_.frameWidth();
    view_.resize(1000 + 2 * frame, 400 + 2 * frame);
    view_.SetImage(QImage(2000, 1000, QImage::Format_RGB888));
    view_.show();
  }

  app::ImageView view_;
};

TEST_F(FitTest, FitPageAndFitHeightGiveForty) {
  ASSERT_EQ(view_.contentsRect().size(), QSize(1000, 400));
  // The width ratio is 1000 / 2000 = 0.5 and the height ratio is 400 / 1000 = 0.4. Fitting the
  // page takes the smaller, 40%, and fitting the height gives 40% too.
  view_.FitPage();
  EXPECT_DOUBLE_EQ(view_.Zoom(), 40);
  view_.SetZoom(100);
  view_.FitHeight();
  EXPECT_DOUBLE_EQ(view_.Zoom(), 40);
}

TEST_F(FitTest, FitWidthMakesRoomForTheVerticalScrollBar) {
  view_.FitWidth();
  const int bar = view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view_);
  // The scroll bar width comes off first. With a 16-pixel bar, the zoom is (1000 - 16) / 2000 *
  // 100 = 49.2, under 50, and the bar stays on so that the viewport shrinks to match.
  EXPECT_DOUBLE_EQ(view_.Zoom(), (1000.0 - bar) / 2000 * 100);
  EXPECT_LT(view_.Zoom(), 50);
  EXPECT_EQ(view_.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view_.viewport()->width(), 1000 - bar);
}

class ZoomInputTest : public ::testing::Test {
 protected:
  // A 2000 x 1000 image, larger than the view at 100%, with the focus in the view.
  ZoomInputTest() : pane_(nullptr) {
    pane_.resize(700, 500);
    pane_.View()->SetImage(QImage(2000, 1000, QImage::Format_RGB888));
    pane_.show();
    pane_.activateWindow();
  }
  void SetUp() override {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane_));
    pane_.View()->setFocus();
  }
  void Wheel(int angle, Qt::KeyboardModifiers modifiers) {
    QWidget* viewport = pane_.View()->viewport();
    const QPointF middle(viewport->width() / 2.0, viewport->height() / 2.0);
    // The angle goes in angleDelta with no pixel delta. The event is sent to the viewport, where a
    // scroll area receives wheel input.
    QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, angle),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
  double FittedZoom() const {
    const QSize client = pane_.View()->contentsRect().size();
    // The smaller of the width and height ratios, times 100, is the same rule that FitPage follows
    // above.
    return std::min(client.width() / 2000.0, client.height() / 1000.0) * 100;
  }

  app::PreviewPane pane_;
};

struct InputRow {
  Qt::Key key;    // pressed with Ctrl; Qt::Key_unknown: the wheel is turned
  int wheel;      // angle, in eighths of a degree, turned with Ctrl held
  double before;  // zoom before
  double after;   // zoom afterwards; -1: fitted into the view
};

void PrintTo(const InputRow& row, std::ostream* out) {
  if (row.key == Qt::Key_unknown) {
    *out << "Ctrl+wheel " << row.wheel;
  } else {
    *out << QKeySequence(Qt::CTRL | row.key).toString().toStdString();
  }
  *out << " from " << row.before;
}

class ZoomInputRowTest : public ZoomInputTest, public ::testing::WithParamInterface<InputRow> {};

TEST_P(ZoomInputRowTest, ZoomsAndWritesTheCaption) {
  const InputRow& row = GetParam();
  pane_.View()->SetZoom(row.before);
  if (row.key == Qt::Key_unknown) {
    Wheel(row.wheel, Qt::ControlModifier);
  } else {
    QTest::keyClick(pane_.View(), row.key, Qt::ControlModifier);
  }
  // A row value of -1 is replaced by the fit for the view's current client size.
  const double expected = row.after < 0 ? FittedZoom() : row.after;
  EXPECT_DOUBLE_EQ(pane_.View()->Zoom(), expected);
  EXPECT_EQ(pane_.title(), app::ZoomText(expected));
}

// Each key step multiplies or divides by 1.25: 100 gives 125 or 80. The zoom is clamped to
// 5..1600, but a zoom already below 5 is not raised by zoom out. Equal acts as plus, and 0 fits
// the image. Each wheel notch of 120 is also a factor of 1.25, so 240 gives 156.25 and 60 gives 64
// times the square root of 1.25.
INSTANTIATE_TEST_SUITE_P(KeysAndWheel, ZoomInputRowTest,
                         ::testing::ValuesIn(std::vector<InputRow>{
                             {Qt::Key_Plus, 0, 100, 125},
                             {Qt::Key_Equal, 0, 100, 125},
                             {Qt::Key_Minus, 0, 100, 80},
                             {Qt::Key_Plus, 0, 1500, 1600},  // stops at the largest zoom
                             {Qt::Key_Plus, 0, 1600, 1600},
                             {Qt::Key_Minus, 0, 6, 5},  // stops at the smallest zoom
                             {Qt::Key_Minus, 0, 4, 4},  // a smaller fit is not pulled up
                             {Qt::Key_Plus, 0, 4, 5},
                             {Qt::Key_0, 0, 300, -1},
                             {Qt::Key_unknown, 120, 100, 125},
                             {Qt::Key_unknown, -120, 100, 80},
                             {Qt::Key_unknown, 240, 100, 156.25},
                             {Qt::Key_unknown, 60, 64, 64 * 1.118033988749895},  // half a notch
                             {Qt::Key_unknown, 120, 1500, 1600},
                         }));

TEST_F(ZoomInputTest, ThePlainWheelScrollsWithoutZooming) {
  pane_.View()->SetZoom(100);
  // The caption is written first, so the title check below shows that the plain wheel left it
  // alone.
  pane_.ShowZoomCaption();
  Wheel(-120, Qt::NoModifier);
  EXPECT_DOUBLE_EQ(pane_.View()->Zoom(), 100);
  EXPECT_EQ(pane_.title(), "100%");
  // Turning the wheel by -120 moves down, so the vertical scroll value rises above 0 while the
  // zoom stays at 100.
  EXPECT_GT(pane_.View()->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace pagefold
