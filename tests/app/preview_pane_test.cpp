#include "app/preview_pane.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QStyle>

#include "app/image_view.h"
#include "app_test_support.h"

namespace pagefold {
namespace {

TEST(ZoomText, WritesUpTo15SignificantDigits) {
  EXPECT_EQ(app::ZoomText(100), "100%");
  EXPECT_EQ(app::ZoomText(12.5), "12.5%");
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
    const int frame = view_.frameWidth();
    view_.resize(1000 + 2 * frame, 400 + 2 * frame);
    view_.SetImage(QImage(2000, 1000, QImage::Format_RGB888));
    view_.show();
  }

  app::ImageView view_;
};

TEST_F(FitTest, FitPageAndFitHeightGiveForty) {
  ASSERT_EQ(view_.contentsRect().size(), QSize(1000, 400));
  view_.FitPage();
  EXPECT_DOUBLE_EQ(view_.Zoom(), 40);
  view_.SetZoom(100);
  view_.FitHeight();
  EXPECT_DOUBLE_EQ(view_.Zoom(), 40);
}

TEST_F(FitTest, FitWidthMakesRoomForTheVerticalScrollBar) {
  view_.FitWidth();
  const int bar = view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view_);
  EXPECT_DOUBLE_EQ(view_.Zoom(), (1000.0 - bar) / 2000 * 100);
  EXPECT_LT(view_.Zoom(), 50);
  EXPECT_EQ(view_.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(view_.viewport()->width(), 1000 - bar);
}

}  // namespace
}  // namespace pagefold
