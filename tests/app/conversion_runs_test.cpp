/*
 * Drives whole conversion runs through the main window as a user would: buttons and fields are
 * found by object name, ScriptedDialogs answers each file or folder question from a list, and each
 * test checks the PDFs written into a temporary folder, the pass and fail memos and the log files
 * they mirror. Every test gets a fresh window whose settings file, logs and data folder all lie in
 * that temporary folder, and the suite is skipped where ImageMagick's convert is absent.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/main_window.h"
#include "app_test_support.h"
#include "image/image_writers.h"
#include "store/deployment.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::FileLines;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::ScriptedDialogs;

// Splits on "\n" only and keeps empty parts, so a trailing newline adds an empty last element and
// empty text gives one empty line, not none.
std::vector<std::string> LinesOf(const QString& text) {
  std::vector<std::string> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    lines.push_back(line.toStdString());
  }
  return lines;
}

// A timestamp, the item number "1." and a row of "* " marks, matched against the whole line.
const std::regex kImageHeader(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 1\.\* \* \* \* \* \* \* \* \* \* )");
// The capture is whatever follows the completion text, empty when every image passed.
const std::regex kSummary(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 处理完毕!(.*))");

class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
    // Data the program keeps under XDG_DATA_HOME goes into the temporary folder.
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    std::filesystem::create_directories(Logs());
    window_ = std::make_unique<app::MainWindow>(
        app::WindowPlaces{dir_.File("pagefold.ini"), Logs()}, dialogs_, tools_);
    window_->show();
    window_->FinishStartUp();
  }

  std::string In() const { return dir_.Path().string() + "/in/"; }
  std::string Out() const { return dir_.Path().string() + "/out/"; }
  std::string Logs() const { return dir_.Path().string() + "/logs/"; }

  // A page whose PDF is smaller than the file.
  void GoodImage(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(In() + relative).parent_path());
    BilevelBitmap page(400, 300);
    for (int y = 50; y < 250; ++y) {
      page.SetBlack(y, y, true);
    }
    WriteBilevelBmp(In() + relative, page, {200, 200});
  }
  // A tiny image whose PDF is larger than the file.
  void TinyImage(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(In() + relative).parent_path());
    ASSERT_EQ(RunCommand({"convert", "-size", "2x2", "xc:red", In() + relative}).exitCode, 0);
  }

  QString Memo(const char* name) const {
    return window_->findChild<QPlainTextEdit*>(QString::fromLatin1(name))->toPlainText();
  }
  int ShownPage() const { return window_->findChild<QTabWidget*>()->currentIndex(); }
  QToolButton* Button(const char* name) const {
    return window_->findChild<QToolButton*>(QString::fromLatin1(name));
  }
  void Click(const char* name) { Button(name)->click(); }
  // Runs go on a thread of their own; the window hears of their end through its event loop.
  void WaitForRunEnd() {
    // qWaitFor keeps processing events while it polls, which the run's end needs; two minutes pass
    // before the assertion fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->RunInProgress(); }, 120'000));
  }
  void ClickAndWait(const char* name) {
    Click(name);
    WaitForRunEnd();
  }
  void ExpectIdleAfterwards() const {
    auto* status = window_->findChild<QLabel*>(QStringLiteral("Panel2"));
    EXPECT_EQ(status->text().toStdString(), app::MainWindow::kIdleStatus);
    EXPECT_EQ(window_->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 0);
    // The pass memo must equal its log file line for line.
    EXPECT_EQ(LinesOf(Memo("Memo1")), FileLines(Logs() + "处理日志_合格.txt"));
    const QString failLog = Memo("Memo2");
    // An empty fail memo is compared as no lines, since LinesOf would give one empty line for it.
    EXPECT_EQ(failLog.isEmpty() ? std::vector<std::string>{} : LinesOf(failLog),
              FileLines(Logs() + "处理日志_不合格.txt"));
    EXPECT_FALSE(window_->RunInProgress());
  }

  ScopedTempDir dir_;
  ScriptedDialogs dialogs_;
  ToolDeployment tools_;
  std::unique_ptr<app::MainWindow> window_;
};

TEST_F(ConversionRunTest, SingleImageGoesIntoTheChosenFolderAndThePassLog) {
  GoodImage("scan.2019.bmp");
  dialogs_.imageFile = In() + "scan.2019.bmp";
  dialogs_.folders = {Out()};
  ClickAndWait("SpeedButton2");  // "单个图像"
  // The streamed message is evaluated only when the expectation fails, so front() is read only on
  // a non-empty list.
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_EQ(dialogs_.folderQuestions, std::vector<std::string>{"请选择pdf保存路径 (new)"});
  // Only the last extension is replaced, so the dot in the middle of the name stays.
  EXPECT_TRUE(std::filesystem::exists(Out() + "scan.2019.pdf"));
  const std::vector<std::string> lines = LinesOf(Memo("Memo1"));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "处理文件:" + In() + "scan.2019.bmp");
  EXPECT_EQ(lines[1], "输出目录:" + Out());
  EXPECT_EQ(lines[2], "共1个图像");
  EXPECT_TRUE(std::regex_match(lines[3], kImageHeader)) << lines[3];
  // A single-image log ends with the result, a separator and the summary line.
  EXPECT_EQ(lines[lines.size() - 3], "处理结果:合格");
  EXPECT_EQ(lines[lines.size() - 2], "----------");
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(lines.back(), summary, kSummary)) << lines.back();
  EXPECT_EQ(summary[1], "");
  EXPECT_TRUE(Memo("Memo2").isEmpty());
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"处理完毕!"});
  // Page 1 is shown after a run with no failures; the folder test below expects page 2 once one
  // image failed.
  EXPECT_EQ(ShownPage(), 1);
  ExpectIdleAfterwards();
}

TEST_F(ConversionRunTest, FolderRunMirrorsSubFoldersAndShowsTheFailLog) {
  GoodImage("2019/b.bmp");
  TinyImage("tiny.png");
  // The pattern list carries surrounding blanks the run has to cope with.
  window_->findChild<QLineEdit*>(QStringLiteral("e_ext"))->setText(" *.bmp,*.png ");
  // 并行数: two images side by side, the results taken in list order all the same.
  window_->findChild<QSpinBox*>(QStringLiteral("SpinEdit5"))->setValue(2);
  // Answers in the order asked: the image folder first, then the output folder.
  dialogs_.folders = {In(), Out()};
  ClickAndWait("SpeedButton1");  // "批量转换"
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_EQ(dialogs_.folderQuestions,
            (std::vector<std::string>{"请选择图像路径 (classic)", "请选择pdf保存路径 (new)"}));
  EXPECT_TRUE(std::filesystem::exists(Out() + "2019/b.pdf"));
  EXPECT_TRUE(std::filesystem::exists(Out() + "tiny.pdf"));
  const std::vector<std::string> pass = LinesOf(Memo("Memo1"));
  ASSERT_GE(pass.size(), 3u);
  EXPECT_EQ(pass[0], "处理目录:" + In());
  EXPECT_EQ(pass[1], "输出目录:" + Out());
  EXPECT_EQ(pass[2], "共2个图像");
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(pass.back(), summary, kSummary)) << pass.back();
  // The tiny PNG is the one failure, by the size rule the helpers above describe.
  EXPECT_EQ(summary[1], "其中有1个不合格");
  const std::vector<std::string> fail = LinesOf(Memo("Memo2"));
  EXPECT_EQ(fail[fail.size() - 2], "处理结果:不合格");
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"处理完毕!其中有1个不合格"});
  EXPECT_EQ(ShownPage(), 2);
  ExpectIdleAfterwards();
}

TEST_F(ConversionRunTest, AnEmptyFolderGivesTwoNotices) {
  std::filesystem::create_directories(In());
  dialogs_.folders = {In(), Out()};
  ClickAndWait("SpeedButton1");
  // A notice about zero images comes before the usual completion notice.
  EXPECT_EQ(dialogs_.notices,
            (std::vector<std::string>{"图像个数为0,请检查!" + In(), "处理完毕!"}));
  EXPECT_EQ(LinesOf(Memo("Memo1"))[2], "共0个图像");
  ExpectIdleAfterwards();
}

TEST_F(ConversionRunTest, CancellingAQuestionStartsNothing) {
  const QString notes = Memo("Memo1");
  dialogs_.folders = {In()};  // the output folder question is cancelled
  Click("SpeedButton1");
  Click("SpeedButton2");  // the image question is cancelled
  // Three questions were asked: the image folder, answered, then the output folder and the image
  // file, both cancelled because their answers are empty.
  EXPECT_EQ(dialogs_.opened, 3);
  EXPECT_EQ(Memo("Memo1"), notes);
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_FALSE(std::filesystem::exists(Logs() + "处理日志_合格.txt"));
}

// Pages slow enough to encode that a run can be caught in the middle.
void ColourPages(const std::string& folder, int count) {
  std::filesystem::create_directories(folder);
  // A fixed seed gives the same page every time; the other pages are copies of it.
  ASSERT_EQ(RunCommand({"convert", "-size", "1600x2200", "plasma:fractal", "-seed", "7",
                        folder + "p0.bmp"})
                .exitCode,
            0);
  for (int i = 1; i < count; ++i) {
    std::filesystem::copy_file(folder + "p0.bmp", folder + "p" + std::to_string(i) + ".bmp");
  }
}

// .{19} covers the 19-character timestamp; the capture is how many of the three images were done.
const std::regex kStoppedSummary(R"(.{19} 处理已停止!已处理(\d+)个图像,共3个)");

// The run goes on its own thread: the click returns at once, the window keeps answering, only
// 停止 starts nothing new, and the bar moves within each image.
TEST_F(ConversionRunTest, DuringARunTheWindowAnswersAndStopEndsIt) {
  ColourPages(In(), 3);
  window_->findChild<QLineEdit*>(QStringLiteral("e_ext"))->setText("*.bmp");
  auto* bar = window_->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
  std::vector<int> barValues;
  // Records every value the bar takes during the run.
  QObject::connect(bar, &QProgressBar::valueChanged,
                   [&](int value) { barValues.push_back(value); });
  dialogs_.folders = {In(), Out()};
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  Click("SpeedButton1");
  // The click returns while the run is still going, since the run has its own thread.
  ASSERT_TRUE(window_->RunInProgress());
  EXPECT_FALSE(Button("SpeedButton1")->isEnabled());
  EXPECT_FALSE(Button("SpeedButton2")->isEnabled());
  EXPECT_FALSE(Button("SpeedButton9")->isEnabled());  // the TIFF tool's 生成
  EXPECT_TRUE(Button("StopButton")->isEnabled());
  // Asked for in code all the same, a second run is refused with a notice and no dialog.
  const int opened = dialogs_.opened;
  // Calling the slot directly gets past the disabled button, so the refusal itself is tested.
  window_->ConvertFolder();
  EXPECT_EQ(dialogs_.opened, opened);
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"正在处理,请等待当前任务完成!"});

  // Waits for the first PDF so that the stop comes after at least one finished image.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(Out() + "p0.pdf"); }, 60'000));
  Click("StopButton");
  WaitForRunEnd();
  const std::vector<std::string> pass = LinesOf(Memo("Memo1"));
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(pass.back(), summary, kStoppedSummary)) << pass.back();
  EXPECT_LT(std::stoi(summary[1]), 3);
  EXPECT_FALSE(std::filesystem::exists(Out() + "p2.pdf"));
  // substr(20) drops the timestamp and the space after it, leaving the text the notice shows.
  EXPECT_EQ(dialogs_.notices.back(), pass.back().substr(20));
  // A value that is not a whole multiple of 100 shows the bar moved within an image.
  EXPECT_TRUE(
      std::any_of(barValues.begin(), barValues.end(), [&](int value) { return value % 100 != 0; }));
  // Three images of 100 steps each.
  EXPECT_EQ(bar->maximum(), 300);
  EXPECT_TRUE(Button("SpeedButton1")->isEnabled());
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  ExpectIdleAfterwards();
}

// Closing during a run asks first; once the user agrees the run stops without a notice, the logs
// are written and the window closes by itself.
TEST_F(ConversionRunTest, ClosingDuringARunAsksThenStopsAndCloses) {
  ColourPages(In(), 3);
  window_->findChild<QLineEdit*>(QStringLiteral("e_ext"))->setText("*.bmp");
  dialogs_.folders = {In(), Out()};
  Click("SpeedButton1");
  ASSERT_TRUE(window_->RunInProgress());

  dialogs_.confirm = false;
  // With the question refused, the window stays open and the run goes on.
  window_->close();
  EXPECT_EQ(dialogs_.questions, std::vector<std::string>{"正在处理,是否停止处理并退出?"});
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->RunInProgress());

  dialogs_.confirm = true;
  window_->close();
  WaitForRunEnd();
  // The window closes by itself once the run has ended, within five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->isVisible(); }, 5'000));
  EXPECT_EQ(dialogs_.questions.size(), 2u);
  EXPECT_TRUE(dialogs_.notices.empty());
  const std::vector<std::string> logged = FileLines(Logs() + "处理日志_合格.txt");
  ASSERT_FALSE(logged.empty());
  // Stopped while the folder was searched or during an image.
  EXPECT_TRUE(
      std::regex_match(logged.back(), std::regex(R"(.{19} 处理已停止!(已处理\d个图像,共3个)?)")))
      << logged.back();
  EXPECT_TRUE(std::filesystem::exists(dir_.File("pagefold.ini")));
  // The output folder may never have been made; if it was, every entry in it must be a PDF, so a
  // stopped image leaves no other file behind.
  if (std::filesystem::exists(Out())) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Out())) {
      EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
    }
  }
}

}  // namespace
}  // namespace pagefold
