/*
 * Exercises the main window through its named child controls. The tests check captions and
 * defaults as built, the tab pages and their texts, the focus chain, the start-up sequence, and
 * the settings file written on close and read back at the next start. A fixture points
 * XDG_DATA_HOME and the log folder into a temporary directory and builds windows with scripted
 * dialogs and a tool deployment. Tests that depend on restored settings first wait for the
 * start-up timer to deploy the encoder. Controls are looked up by object name, so renaming a
 * control breaks these tests.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/image_view.h"
#include "app/main_window_texts.h"
#include "app/position_splitter.h"
#include "app_test_support.h"
#include "store/deployment.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::ScriptedDialogs;

// What a control shows, in one line: its caption or text and its state.
std::string Describe(const QObject* control) {
  // The checks run in a fixed order, and the first matching type wins. For example, a spin box
  // from 0 to 1000 holding 15 gives "0..1000 = 15", and a checked box gives its text followed by "
  // [x]".
  if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
    return std::to_string(spin->minimum()) + ".." + std::to_string(spin->maximum()) + " = " +
           std::to_string(spin->value());
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
    return box->text().toStdString() + (box->isChecked() ? " [x]" : " [ ]");
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
    return edit->text().toStdString();
  }
  // Each item is followed by "|", then " #" and the current index, then " editable" only for
  // editable combos. For example, items A and B at index 0 give "A|B| #0".
  if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
    std::string items;
    for (int i = 0; i < combo->count(); ++i) {
      items += combo->itemText(i).toStdString() + "|";
    }
    return items + " #" + std::to_string(combo->currentIndex()) +
           (combo->isEditable() ? " editable" : "");
  }
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    // The buddy's object name is appended so the table can check which control each label hands
    // focus to.
    return label->text().toStdString() +
           (label->buddy() ? " -> " + label->buddy()->objectName().toStdString() : "");
  }
  if (const auto* button = qobject_cast<const QToolButton*>(control)) {
    return button->text().toStdString() + " (" + button->toolTip().toStdString() + ")";
  }
  // Any other type gives "?", which matches no row, so an unexpected control type fails the
  // comparison instead of passing silently.
  return "?";
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pointing XDG_DATA_HOME at the temporary directory before any window exists sends anything
    // placed under the user data folder there. The log folder is made up front because the window
    // is given it as a place.
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    std::filesystem::create_directories(dir_.File("logs"));
  }

  std::unique_ptr<app::MainWindow> NewWindow() {
    // The log folder is passed with a trailing slash, as a prefix for file names.
    return std::make_unique<app::MainWindow>(
        app::WindowPlaces{SettingsPath(), dir_.File("logs") + "/"}, dialogs_, tools_);
  }
  std::string SettingsPath() const { return dir_.File("pagefold.ini"); }

  // Shows the window and lets its start-up timer run to its end (settings restored, encoder
  // deployed).
  void ShowAndStart(app::MainWindow& window) {
    // Resetting tools_ clears any encoder path left from an earlier start, so the loop below waits
    // for this start's deployment instead of ending at once.
    tools_ = ToolDeployment();
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Events are pumped until the encoder path appears or 20 seconds pass. The timeout turns a
    // hang into the failed assertion below.
    while (tools_.Jbig2EncoderPath().empty() && waited.elapsed() < 20000) {
      QCoreApplication::processEvents();
    }
    ASSERT_FALSE(tools_.Jbig2EncoderPath().empty()) << "the start-up timer deploys the encoder";
  }

  template <typename Control>
  static Control* Find(const QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    // A missing control is reported as a failure that names it, but null is still returned.
    // Callers that go on to use the result therefore depend on it being found.
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  ScopedTempDir dir_;
  ScriptedDialogs dialogs_;
  ToolDeployment tools_;
};

// One row of the option-panel table: a control's object name, and the Describe() text it must give
// in a freshly made window that has not been shown.
struct ControlRow {
  const char* name;         // objectName
  const char* description;  // Describe() of the control as the window is made
};

class MainWindowControlTest : public MainWindowTest,
                              public ::testing::WithParamInterface<ControlRow> {};

TEST_P(MainWindowControlTest, HasItsDesignedCaptionAndDefault) {
  // The window is built but never shown, so the start-up timer has not restored settings and the
  // values checked are the built-in defaults.
  const auto window = NewWindow();
  const QObject* control = window->findChild<QObject*>(QString::fromLatin1(GetParam().name));
  ASSERT_NE(control, nullptr) << GetParam().name;
  EXPECT_EQ(Describe(control), GetParam().description);
}

// The name generator at the end makes each control's object name the test case name, so a failure
// names the control that differs.
INSTANTIATE_TEST_SUITE_P(OptionPanel, MainWindowControlTest,
                         ::testing::ValuesIn(std::vector<ControlRow>{
                             {"Label2", "彩色图像压缩因子 -> SpinEdit1"},
                             {"SpinEdit1", "0..1000 = 15"},
                             {"Label3", "灰度图像压缩因子 -> SpinEdit2"},
                             {"SpinEdit2", "0..1000 = 3"},
                             {"Label1", "黑白图像压缩因子 -> SpinEdit3"},
                             {"SpinEdit3", "0..1000 = 1"},
                             {"Label6", "jpeg压缩因子 -> SpinEdit4"},
                             {"SpinEdit4", "0..100 = 75"},
                             {"CheckBox2", "彩色图像存储为jpeg2000格式pdf [x]"},
                             {"ck_tif", "黑白图像压缩为jbig2格式pdf [x]"},
                             {"CheckBox1", "黑白图像按彩色图像处理 [ ]"},
                             {"Label5", "批量图像类型 -> e_ext"},
                             {"e_ext", "*.jpg,*.tif"},
                             {"CheckBox3", "双层pdf [ ]"},
                             {"CheckBox4", "文字红色 [ ]"},
                             {"Label7", "ocr语言 -> cb_yy"},
                             {"cb_yy", "简体中文|繁体中文|英文|朝鲜文|日文|俄文|法文| #0"},
                             {"ck_mrc", "分层压缩(MRC) [ ]"},
                             {"ck_jbig2_lossless", "无损JBIG2 [ ]"},
                             {"SpeedButton2", "单个图像 ()"},
                             {"SpeedButton1", "批量转换 ()"},
                             {"SpeedButton10", "退出 (退出)"},
                             {"SpeedButton3", "+ (添加图像文件)"},
                             {"SpeedButton4", "- (删除所选文件)"},
                             {"SpeedButton9", "生成 (生成多页TIFF文件)"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, PagesComeInTheirOrderWithTheirTexts) {
  const auto window = NewWindow();
  auto* pages = Find<QTabWidget>(*window, "RzPageControl1");
  ASSERT_NE(pages, nullptr);
  const std::pair<const char*, const char*> expected[] = {
      {"TabSheet5", "使用说明"},         {"TabSheet1", "合格日志"}, {"TabSheet2", "不合格日志"},
      {"TabSheet3", "生成多页TIFF工具"}, {"TabSheet6", "更新日志"},
  };
  // The count is checked first so that the index loop never reads past the pages.
  ASSERT_EQ(pages->count(), 5);
  for (int index = 0; index < 5; ++index) {
    EXPECT_EQ(pages->widget(index)->objectName().toStdString(), expected[index].first);
    EXPECT_EQ(pages->tabText(index).toStdString(), expected[index].second);
  }
  EXPECT_EQ(Find<QPlainTextEdit>(*window, "Memo3")->toPlainText().toStdString(),
            "1.压缩因子范围0-1000,值越大，生成的文件就越大，质量就越好\n"
            "2.默认黑白图像压缩为jbig2格式pdf(否则生成G4FAX TIFF格式pdf),"
            "灰度图像彩色图像压缩为jpeg2000格式pdff(否则生成jpeg格式pdf)\n"
            "3.支持图像类型:*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;"
            "*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.wdp;*.avi;*.mpg;"
            "*.wmv\n"
            "4.支持批量转换\n"
            "5.生成pdf大小小于或等于原图像大小，判为合格；否则判为不合格\n"
            "8.文字红色复选框选中,可以把ocr识别的文字在pdf中显示出来，可以看ocr识别效果\n"
            "9.无须管理员权限运行，无须其他dll/activex支持，无须安装无须安装Adobe pdf Reader\n"
            "10.多个图像文件转换为一个pdf文件，先把多个图像转换成一个多页tif,"
            "然后再把这多页tif转换为pdf即可");
  EXPECT_EQ(Find<QPlainTextEdit>(*window, "Memo4")->toPlainText().toStdString(),
            "2020-06-17增加合成多页TIF功能\n"
            "2019-03-04发布2.01版，实现双层pdf的生成\n"
            "2019-02-27发布2.0版，支持生成jpeg2000/jbig2格式pdf\n"
            "2011-10-27发布1.0版，实现了bmp/jpg/tiff等图片到pdf的转换");
  for (const char* memo : {"Memo3", "Memo4"}) {
    EXPECT_TRUE(Find<QPlainTextEdit>(*window, memo)->isReadOnly()) << memo;
  }
  for (const char* memo : {"Memo3", "Memo1", "Memo2"}) {
    // The tag is a dynamic property. Reading it with toInt gives 0 when it is absent, so an
    // untagged memo fails with 0.
    EXPECT_EQ(Find<QPlainTextEdit>(*window, memo)->property("tag").toInt(), 1) << memo;
  }
  const char* items[] = {"适合页面", "适合宽度", "适合高度", "放大", "缩小", "实际大小"};
  const QList<QAction*> actions = Find<QMenu>(*window, "PopupMenu1")->actions();
  ASSERT_EQ(actions.size(), 6);
  for (int i = 0; i < 6; ++i) {
    // The items must be named N1 to N6 in menu order. The same names form the PopupMenu1_N1 to
    // PopupMenu1_N6 settings keys checked later.
    EXPECT_EQ(actions[i]->objectName().toStdString(), "N" + std::to_string(i + 1));
    EXPECT_EQ(actions[i]->text().toStdString(), items[i]);
  }
  EXPECT_EQ(Find<QWidget>(*window, "RzGroupBox1")->property("title").toString(), "-");
}

TEST_F(MainWindowTest, ShowingTheWindowSetsItsCaptionAndShowsTheNotesEverywhere) {
  const auto window = NewWindow();
  // The window is shown and started, so these checks see the state after the start-up timer has
  // run, not the built defaults.
  ShowAndStart(*window);
  EXPECT_EQ(window->objectName(), "Form1");
  EXPECT_EQ(window->windowTitle().toStdString(), "Tarnwellpagefold转换器 ver:2.02");
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Tarnwellpagefold转换器");
  EXPECT_EQ(Find<QTabWidget>(*window, "RzPageControl1")->currentIndex(), 0);
  const QString notes = Find<QPlainTextEdit>(*window, "Memo3")->toPlainText();
  EXPECT_EQ(Find<QPlainTextEdit>(*window, "Memo1")->toPlainText(), notes);
  EXPECT_EQ(Find<QPlainTextEdit>(*window, "Memo2")->toPlainText(), notes);
  auto* status = Find<QLabel>(*window, "Panel2");
  EXPECT_EQ(status->text().toStdString(), app::MainWindow::kIdleStatus);
  EXPECT_EQ(status->toolTip(), status->text()) << "the idle text is kept in the hint";
  EXPECT_EQ(status->height(), 33);
  EXPECT_EQ(Find<QProgressBar>(*window, "ProgressBar1")->height(), 26);
  EXPECT_EQ(Find<QWidget>(*window, "Panel1")->height(), 132);
  EXPECT_EQ(window->font().pixelSize(), 13);
  // Together with the next check, this means the frame must equal a known 1600 x 1000 work area.
  // The fixed heights above are therefore measured on a known screen.
  EXPECT_EQ(window->frameGeometry(), window->screen()->availableGeometry())
      << "the window fills the work area";
  EXPECT_EQ(window->screen()->availableGeometry(), QRect(0, 0, 1600, 1000));
  // After start, the encoder path equals the deployment's fixed target path.
  EXPECT_EQ(tools_.Jbig2EncoderPath(), ToolDeployment::Jbig2EncoderTarget());
}

// The control that the focus is in: the named control that holds the focused part.
std::string FocusedControl() {
  // Walks up from the focused widget to the first ancestor whose name is not empty and does not
  // start with "qt_". Inner parts that carry no name or a qt_ name, such as a spin box's editor,
  // therefore report the control that holds them.
  for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
       widget = widget->parentWidget()) {
    const QString name = widget->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) {
      return name.toStdString();
    }
  }
  // "(none)" is returned when nothing has focus or no named ancestor exists.
  return "(none)";
}

TEST_F(MainWindowTest, OpensWithTheFocusOnSingleImageAndTabsThroughTheRows) {
  const auto window = NewWindow();
  ShowAndStart(*window);
  window->activateWindow();
  // The window must be active before focus is read; otherwise the focus widget may be null and
  // every step would report "(none)".
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(FocusedControl(), "SpeedButton2");

  // The walk starts on the first spin box and presses Tab 17 times, giving 18 names including the
  // start.
  Find<QWidget>(*window, "SpinEdit1")->setFocus(Qt::TabFocusReason);
  std::vector<std::string> visited = {FocusedControl()};
  for (int step = 0; step < 17; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(FocusedControl());
  }
  // The chain ends on the tab widget after the three named tool buttons. SpinEdit5 sits between
  // CheckBox1 and e_ext even though it is not in the option-panel table.
  const std::vector<std::string> expected = {
      "SpinEdit1",    "SpinEdit2",         "SpinEdit3",
      "SpinEdit4",    "CheckBox2",         "ck_tif",
      "CheckBox1",    "SpinEdit5",         "e_ext",
      "CheckBox3",    "CheckBox4",         "cb_yy",
      "ck_mrc",       "ck_jbig2_lossless", "SpeedButton2",
      "SpeedButton1", "SpeedButton10",     "RzPageControl1",
  };
  EXPECT_EQ(visited, expected);
  for (const char* name : {"SpeedButton2", "SpeedButton1", "SpeedButton10"}) {
    // StrongFocus lets these buttons take focus both by Tab and by click; the chain above needs
    // them to be Tab stops.
    EXPECT_EQ(Find<QToolButton>(*window, name)->focusPolicy(), Qt::StrongFocus) << name;
  }
}

std::vector<std::string> KeysOf(const std::string& ini) {
  // Collects, in file order, the text before the first '=' of each line and skips lines without
  // one, such as section headers. For example, "left=7\r\n" gives "left", and the '\r' stays with
  // the value.
  std::vector<std::string> keys;
  std::istringstream lines(ini);
  for (std::string line; std::getline(lines, line);) {
    if (const auto equals = line.find('='); equals != std::string::npos) {
      keys.push_back(line.substr(0, equals));
    }
  }
  return keys;
}

TEST_F(MainWindowTest, ClosingWritesEveryKeptControlInItsOrder) {
  {
    const auto window = NewWindow();
    ShowAndStart(*window);
    // The quit button hides the window. The window is destroyed at the end of this block, before
    // the file is read.
    Find<QToolButton>(*window, "SpeedButton10")->click();  // "退出"
    EXPECT_FALSE(window->isVisible());
  }
  const std::string ini = ReadFileBytes(SettingsPath());
  // rfind with a start of 0 only matches at position 0, so the file must begin with the section
  // header.
  EXPECT_EQ(ini.rfind("[Form1]", 0), 0u) << ini;
  // Keys are compared in write order, not sorted. The placement keys come first and the six menu
  // items last; buttons with no table row, up to SpeedButton9, are stored too.
  const std::vector<std::string> expected = {
      "left",          "top",           "width",         "height",        "SpeedButton10",
      "SpeedButton2",  "SpeedButton1",  "SpinEdit1",     "SpinEdit2",     "ck_tif",
      "SpinEdit3",     "CheckBox1",     "SpinEdit4",     "CheckBox2",     "e_ext",
      "CheckBox3",     "CheckBox4",     "cb_yy",         "SpinEdit5",     "ck_jbig2_lossless",
      "ck_mrc",        "SpeedButton3",  "SpeedButton4",  "SpeedButton5",  "SpeedButton6",
      "SpeedButton7",  "SpeedButton8",  "SpeedButton9",  "RzSplitter1",   "iv",
      "PopupMenu1_N1", "PopupMenu1_N2", "PopupMenu1_N3", "PopupMenu1_N4", "PopupMenu1_N5",
      "PopupMenu1_N6",
  };
  EXPECT_EQ(KeysOf(ini), expected);
  for (const char* line :
       {"SpeedButton10=退出", "SpinEdit1=15", "SpinEdit4=75", "ck_tif=1", "CheckBox1=0",
        "e_ext=*.jpg,*.tif", "cb_yy=0", "RzSplitter1=297", "iv=100", "PopupMenu1_N1=0"}) {
    // Each value must be followed by "\r\n", so the file's line endings are checked as well as its
    // values.
    EXPECT_NE(ini.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << ini;
  }
}

TEST_F(MainWindowTest, StoredValuesComeBackAtTheNextStart) {
  {
    const auto window = NewWindow();
    ShowAndStart(*window);
    Find<QSpinBox>(*window, "SpinEdit1")->setValue(40);
    Find<QSpinBox>(*window, "SpinEdit4")->setValue(90);
    Find<QCheckBox>(*window, "ck_tif")->setChecked(false);
    Find<QCheckBox>(*window, "CheckBox4")->setChecked(true);
    Find<QCheckBox>(*window, "ck_mrc")->setChecked(true);
    Find<QCheckBox>(*window, "ck_jbig2_lossless")->setChecked(true);
    Find<QLineEdit>(*window, "e_ext")->setText("*.png;*.bmp");
    Find<QComboBox>(*window, "cb_yy")->setCurrentIndex(4);
    // The splitter position and the zoom are set through the program's own setters, which are what
    // get stored.
    Find<app::PositionSplitter>(*window, "RzSplitter1")->SetPosition(350);
    Find<app::ImageView>(*window, "iv")->SetZoom(62.5);
    // Closing the window directly, without the quit button, is also expected to store the values;
    // the next window reads the same file.
    window->close();
  }
  const auto window = NewWindow();
  ShowAndStart(*window);
  EXPECT_EQ(Find<QSpinBox>(*window, "SpinEdit1")->value(), 40);
  EXPECT_EQ(Find<QSpinBox>(*window, "SpinEdit4")->value(), 90);
  EXPECT_FALSE(Find<QCheckBox>(*window, "ck_tif")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(*window, "CheckBox4")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(*window, "ck_mrc")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(*window, "ck_jbig2_lossless")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(*window, "e_ext")->text(), "*.png;*.bmp");
  EXPECT_EQ(Find<QComboBox>(*window, "cb_yy")->currentIndex(), 4);
  EXPECT_EQ(Find<app::PositionSplitter>(*window, "RzSplitter1")->Position(), 350);
  // The splitter sits on page 3. Its stored position reaches the QSplitter sizes only once that
  // page is shown and events are processed, although Position() already reported 350 above.
  Find<QTabWidget>(*window, "RzPageControl1")->setCurrentIndex(3);
  QCoreApplication::processEvents();
  EXPECT_EQ(Find<QSplitter>(*window, "RzSplitter1")->sizes().value(0), 350)
      << "applied once the page is shown";
  EXPECT_DOUBLE_EQ(Find<app::ImageView>(*window, "iv")->Zoom(), 62.5);
}

TEST_F(MainWindowTest, PlacementKeysAreNotReadAndAMissingListIndexSelectsTheFirstLanguage) {
  // The file uses plain "\n" endings and holds placement keys, a list index of -1, a value that is
  // not a number, and a changed button text.
  std::ofstream(SettingsPath()) << "[Form1]\nleft=7\ntop=9\nwidth=100\nheight=80\ncb_yy=-1\n"
                                   "SpinEdit2=abc\nSpeedButton1=changed\n";
  const auto window = NewWindow();
  // Index 5 is chosen before start so that reading -1 visibly resets the combo to 0 instead of
  // leaving the earlier choice.
  Find<QComboBox>(*window, "cb_yy")->setCurrentIndex(5);
  ShowAndStart(*window);
  // The placement keys are ignored: the window still fills the work area instead of taking the 100
  // x 80 rectangle at 7,9.
  EXPECT_EQ(window->frameGeometry(), window->screen()->availableGeometry());
  EXPECT_EQ(Find<QComboBox>(*window, "cb_yy")->currentIndex(), 0);
  EXPECT_EQ(Find<QSpinBox>(*window, "SpinEdit2")->value(), 0) << "not a number reads as 0";
  // The stored value for SpeedButton1 is not applied to its tooltip, which stays empty.
  EXPECT_EQ(Find<QToolButton>(*window, "SpeedButton1")->toolTip(), "") << "hints are not read";
}

}  // namespace
}  // namespace pagefold
