/*
 * Checks the progress and wait window, whose single window is reached through
 * app::CurrentProgressForm(), and the formatting of elapsed time. Each test opens the window with
 * ShowProgress or ShowWaitWindow, changes it with StepProgress, SetProgressCaption or
 * SetProgressDetail, and then reads its child controls by objectName. TearDown closes the window,
 * so no test sees a window left over by another. The QxProgressBar percentage and FormatElapsed
 * are also tested on their own.
 */
#include "app/progress_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "app_test_support.h"

namespace pagefold {
namespace {

using app::CurrentProgressForm;

class ProgressWindowTest : public ::testing::Test {
 protected:
  // The window outlives a single call, so closing it here keeps a failed test from leaving a form
  // open for the next test.
  void TearDown() override { app::CloseProgress(); }

  // Controls are found by their objectName. Text() expects the named control to be a QLabel.
  static QWidget* Control(const char* name) {
    return CurrentProgressForm()->findChild<QWidget*>(QString::fromLatin1(name));
  }
  static std::string Text(const char* name) {
    return qobject_cast<QLabel*>(Control(name))->text().toStdString();
  }
};

TEST_F(ProgressWindowTest, BarWithDetailIs99PixelsHighAndStartsAtNought) {
  app::ShowProgress("正在处理,请稍等", 1, true, 3, "");
  ASSERT_NE(CurrentProgressForm(), nullptr);
  EXPECT_EQ(CurrentProgressForm()->objectName(), "f_qxprogress");
  EXPECT_EQ(CurrentProgressForm()->height(), 99);
  EXPECT_EQ(CurrentProgressForm()->width(), 482);
  EXPECT_TRUE(CurrentProgressForm()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(CurrentProgressForm()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(Text("Label1"), "正在处理,请稍等");
  EXPECT_EQ(Text("Label3"), "已用时:0秒 ");
  EXPECT_TRUE(Control("pbm")->isVisible());
  EXPECT_FALSE(Control("pbd")->isVisible());
  EXPECT_TRUE(Control("Label2")->isVisible());
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PercentText(), "0%");
  // The controls are stacked from the top: caption, bar, detail, time line.
  EXPECT_EQ(Control("pbm")->geometry(), QRect(0, 33, 482, 17));
  EXPECT_EQ(Control("Label2")->geometry(), QRect(0, 50, 482, 33));
  EXPECT_EQ(Control("Label3")->geometry(), QRect(0, 83, 482, 13));
}

TEST_F(ProgressWindowTest, WaitWindowIs82PixelsHighWithItsDetailAnd49Without) {
  app::ShowWaitWindow("正在检索,请稍等....../scan/", "已检索到0个文件", true);
  // With no bar, the window is 17 pixels lower than the progress window: 99 - 17 = 82.
  EXPECT_EQ(CurrentProgressForm()->height(), 82);
  EXPECT_FALSE(Control("pbm")->isVisible());
  EXPECT_EQ(Text("Label2"), "已检索到0个文件");
  app::SetProgressCaption("正在检索,请稍等....../scan/sub/", true);
  app::SetProgressDetail("已检索到7个文件", true);
  EXPECT_EQ(Text("Label1"), "正在检索,请稍等....../scan/sub/");
  EXPECT_EQ(Text("Label2"), "已检索到7个文件");
  app::CloseProgress();
  EXPECT_EQ(CurrentProgressForm(), nullptr);

  app::ShowWaitWindow("正在检索,请稍等......", "", false);
  // Without its detail line the window loses another 33 pixels: 82 - 33 = 49.
  EXPECT_EQ(CurrentProgressForm()->height(), 49);
  EXPECT_FALSE(Control("Label2")->isVisible());
}

TEST_F(ProgressWindowTest, SteppingMovesThePercentageAndStopsAtTheEnd) {
  app::ShowProgress("正在处理,请稍等", 1, true, 3, "");
  // With -1, -1 the position moves on by one, so 1 of 3 shows 33% and 2 of 3 shows 67%.
  app::StepProgress(true, -1, -1);
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PercentText(), "33%");
  app::StepProgress(true, -1, -1);
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PercentText(), "67%");
  // Position 6 is past the end of 3, yet both the text and the bar's value stop at 100.
  app::StepProgress(true, 6, -1);
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PercentText(), "100%");
  EXPECT_EQ(CurrentProgressForm()->MainBar()->value(), 100);
  app::StepProgress(true, 1, 8);  // the new range end shows from the next position change on
  // Position 1 is still measured against the old end of 3, which gives 33%. The next change, to
  // position 2, uses the new end of 8 and gives 25%.
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PercentText(), "33%");
  app::StepProgress(true, 2, -1);
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PercentText(), "25%");
  // A second showing reuses the window with the bar back at 0.
  app::ShowProgress("again", 1, false, 10, "detail");
  EXPECT_EQ(CurrentProgressForm()->height(), 99);
  EXPECT_EQ(CurrentProgressForm()->MainBar()->PositionValue(), 0);
  EXPECT_EQ(Text("Label1"), "again");
}

TEST_F(ProgressWindowTest, StandsOutFromAWhitePageWithADarkBorder) {
  app::ShowProgress("正在处理,请稍等", 1, true, 3, "");
  // The window is grabbed as drawn, so the test checks pixels and not only the palette.
  const QImage image = CurrentProgressForm()->grab().toImage();
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  for (const QPoint edge :
       {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
        QPoint(right / 2, 1), QPoint(1, bottom / 2), QPoint(right - 1, 40)}) {
    // Each sampled corner and edge point must be darker than gray 100. The point at (right - 1,
    // 40) lies beside the bar.
    EXPECT_LT(qGray(image.pixel(edge)), 100) << edge.x() << "," << edge.y();
  }
  const QColor background = image.pixelColor(right - 6, 6);  // right of the caption's text
  EXPECT_NE(background, QColor(Qt::white));
  EXPECT_EQ(background, CurrentProgressForm()->palette().color(QPalette::Window));
  EXPECT_GT(qGray(background.rgb()), 150) << "the black text stays readable";
}

TEST_F(ProgressWindowTest, NothingToCountShowsNothingAndStepsDoNothing) {
  // A range end of 0 opens no window. The steps, text changes and close that follow must all do
  // nothing, without crashing.
  app::ShowProgress("正在处理,请稍等", 1, true, 0, "");
  EXPECT_EQ(CurrentProgressForm(), nullptr);
  app::StepProgress(true, -1, -1);
  app::SetProgressDetail("x", true);
  app::SetProgressCaption("x", true);
  app::CloseProgress();
  EXPECT_EQ(CurrentProgressForm(), nullptr);
}

TEST_F(ProgressWindowTest, HalvesRoundToEvenAndAnEmptyRangeLeavesTheBar) {
  app::QxProgressBar bar(nullptr);
  bar.SetMaxValue(8);
  // 1 of 8 is 12.5%. The half rounds to the even 12, and 3 of 8, or 37.5%, rounds to 38.
  bar.SetPositionValue(1);  // 12.5 %
  EXPECT_EQ(bar.PercentText(), "12%");
  bar.SetPositionValue(3);  // 37.5 %
  EXPECT_EQ(bar.PercentText(), "38%");
  bar.SetTitle("读");
  // A title is put in front of the percentage, separated by a colon.
  EXPECT_EQ(bar.PercentText(), "读:38%");
  bar.SetMaxValue(0);
  bar.SetPositionValue(5);
  // Once the end is 0, a new position is stored but the bar keeps its last value of 38, so no
  // division by zero is made.
  EXPECT_EQ(bar.value(), 38);
  EXPECT_EQ(bar.PositionValue(), 5);
}

TEST_F(ProgressWindowTest, TimeLineShowsTheRemainingTimeOnlyOnceTheBarHasMoved) {
  app::ShowWaitWindow("wait", "", true);
  // UpdateTimeLine is called directly so the test need not wait for the window to refresh the line
  // itself.
  CurrentProgressForm()->UpdateTimeLine();
  EXPECT_EQ(Text("Label3").rfind("已用:", 0), 0u);
  EXPECT_EQ(Text("Label3").find("剩余"), std::string::npos);
  app::CloseProgress();

  app::ShowProgress("bar", 1, true, 4, "");
  CurrentProgressForm()->UpdateTimeLine();
  EXPECT_EQ(Text("Label3").find("剩余"), std::string::npos);
  app::StepProgress(false, -1, -1);
  CurrentProgressForm()->UpdateTimeLine();
  // The remaining-time part appears only once the bar has moved off 0. The line ends in a space.
  EXPECT_NE(Text("Label3").find(" 剩余:"), std::string::npos);
  EXPECT_EQ(Text("Label3").back(), ' ');
}

struct ElapsedRow {
  std::uint64_t milliseconds;  // the elapsed time
  const char* text;            // FormatElapsed of it
};

// Names each case by its milliseconds in gtest's output.
void PrintTo(const ElapsedRow& row, std::ostream* out) {
  *out << row.milliseconds << " ms";
}

class FormatElapsedTest : public ::testing::TestWithParam<ElapsedRow> {};

TEST_P(FormatElapsedTest, WritesHoursMinutesAndSeconds) {
  EXPECT_EQ(app::FormatElapsed(GetParam().milliseconds), GetParam().text);
}

// Worked examples: 3,725,000 ms is 1 h, 2 min and 5 s. Zero parts are left out, as in 3,600,000.
// Times under a second stay in milliseconds. The 432 ms left over in 65,432 are dropped.
INSTANTIATE_TEST_SUITE_P(Examples, FormatElapsedTest,
                         ::testing::ValuesIn(std::vector<ElapsedRow>{
                             {3'725'000, "1小时2分钟5秒"},
                             {3'600'000, "1小时"},
                             {61'000, "1分钟1秒"},
                             {999, "999毫秒"},
                             {0, "0毫秒"},
                             {90'000'000, "25小时"},  // hours are not reduced to a day
                             {65'432, "1分钟5秒"},
                         }));

}  // namespace
}  // namespace pagefold
