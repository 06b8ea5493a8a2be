#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "app/main_window.h"
#include "app_test_support.h"
#include "image/image_writers.h"
#include "store/deployment.h"
#include "support/test_support.h"
#include "util/message_pump.h"

namespace pagefold {
namespace {

using testing::FileLines;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::ScriptedDialogs;

std::vector<std::string> LinesOf(const QString& text) {
  std::vector<std::string> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    lines.push_back(line.toStdString());
  }
  return lines;
}

const std::regex kImageHeader(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 1\.\* \* \* \* \* \* \* \* \* \* )");
const std::regex kSummary(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 处理完毕!(.*))");

class ConversionRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    std::filesystem::create_directories(Logs());
    window_ = std::make_unique<app::MainWindow>(
        app::WindowPlaces{dir_.File("pagefold.ini"), Logs()}, dialogs_, tools_);
    window_->show();
    window_->FinishStartUp();
  }
  void TearDown() override { SetMessagePumpHooks({}); }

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
  void Click(const char* name) {
    window_->findChild<QToolButton*>(QString::fromLatin1(name))->click();
  }
  void ExpectIdleAfterwards() const {
    auto* status = window_->findChild<QLabel*>(QStringLiteral("Panel2"));
    EXPECT_EQ(status->text().toStdString(), app::MainWindow::kIdleStatus);
    EXPECT_EQ(window_->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->value(), 0);
    EXPECT_EQ(LinesOf(Memo("Memo1")), FileLines(Logs() + "处理日志_合格.txt"));
    const QString failLog = Memo("Memo2");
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
  Click("SpeedButton2");  // "单个图像"
  EXPECT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front();
  EXPECT_EQ(dialogs_.folderQuestions, std::vector<std::string>{"请选择pdf保存路径 (new)"});
  EXPECT_TRUE(std::filesystem::exists(Out() + "scan.2019.pdf"));
  const std::vector<std::string> lines = LinesOf(Memo("Memo1"));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "处理文件:" + In() + "scan.2019.bmp");
  EXPECT_EQ(lines[1], "输出目录:" + Out());
  EXPECT_EQ(lines[2], "共1个图像");
  EXPECT_TRUE(std::regex_match(lines[3], kImageHeader)) << lines[3];
  EXPECT_EQ(lines[lines.size() - 3], "处理结果:合格");
  EXPECT_EQ(lines[lines.size() - 2], "----------");
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(lines.back(), summary, kSummary)) << lines.back();
  EXPECT_EQ(summary[1], "");
  EXPECT_TRUE(Memo("Memo2").isEmpty());
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"处理完毕!"});
  EXPECT_EQ(ShownPage(), 1);
  ExpectIdleAfterwards();
}

TEST_F(ConversionRunTest, FolderRunMirrorsSubFoldersAndShowsTheFailLog) {
  GoodImage("2019/b.bmp");
  TinyImage("tiny.png");
  window_->findChild<QLineEdit*>(QStringLiteral("e_ext"))->setText(" *.bmp,*.png ");
  dialogs_.folders = {In(), Out()};
  Click("SpeedButton1");  // "批量转换"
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
  Click("SpeedButton1");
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
  EXPECT_EQ(dialogs_.opened, 3);
  EXPECT_EQ(Memo("Memo1"), notes);
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_FALSE(std::filesystem::exists(Logs() + "处理日志_合格.txt"));
}

TEST_F(ConversionRunTest, ASecondRunCannotStartWhileOneIsInProgress) {
  GoodImage("a.bmp");
  dialogs_.imageFile = In() + "a.bmp";
  dialogs_.folders = {Out()};
  bool clickedDuringRun = false;
  int openedDuringRun = -1;
  // The run handles events at its pump points; the user presses "批量转换" meanwhile.
  SetMessagePumpHooks({[&] {
                         if (!clickedDuringRun && window_->RunInProgress()) {
                           clickedDuringRun = true;
                           const int before = dialogs_.opened;
                           Click("SpeedButton1");
                           openedDuringRun = dialogs_.opened - before;
                         }
                       },
                       {}});
  Click("SpeedButton2");
  ASSERT_TRUE(clickedDuringRun);
  EXPECT_EQ(openedDuringRun, 0);
  EXPECT_EQ(dialogs_.notices,
            (std::vector<std::string>{"正在处理,请等待当前任务完成!", "处理完毕!"}));
  EXPECT_TRUE(std::filesystem::exists(Out() + "a.pdf"));
}

}  // namespace
}  // namespace pagefold
