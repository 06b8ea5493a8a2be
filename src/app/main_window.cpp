/*
 * Builds the main window's controls, hands them to a conversion worker, and runs its start-up and
 * close. The constructor builds the option panel, then the pages, then the Tab order, then appends
 * the progress bar and status line to the vertical layout that BuildOptionPanel made. Those
 * controls go into a RunControls for a WindowRunView, which the ConversionWorker drives. Each
 * option change sends a fresh read of the options to the worker. A run starts from "单个图像" or
 * "批量转换", and the worker's Finished signal re-enables the buttons and completes a close that was
 * put off while the run went on.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "app/app_font.h"
#include "app/button_icons.h"
#include "app/conversion_worker.h"
#include "app/main_window_texts.h"
#include "app/settings_persistence.h"
#include "app/tiff_tool_page.h"
#include "app/user_dialogs.h"
#include "app/window_run_view.h"
#include "store/deployment.h"

namespace pagefold::app {
namespace {

// Fixed pixel heights. The option panel must hold the four grid rows and the 84-pixel run buttons.
constexpr int kOptionPanelHeight = 132;
constexpr int kProgressBarHeight = 26;
constexpr int kStatusPanelHeight = 33;

// The combo box lists these in this order, and BuildOptionPanel selects index 0.
const char* const kOcrLanguages[] = {"简体中文", "繁体中文", "英文", "朝鲜文",
                                     "日文",     "俄文",     "法文"};

// The most the 并行数 spin box allows, and the upper limit of DefaultWorkerCount.
constexpr int kMostWorkers = 64;

int DefaultWorkerCount() {
  // hardware_concurrency returns 0 when the core count is unknown, and the clamp turns that into
  // 1. With 128 cores the result would be 64.
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMostWorkers);
}

// The range starts at 0. The worker count's spin box raises its minimum to 1 afterwards.
// OrderFocus finds each control by the object name set here.
QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, int maximum, int value) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(0, maximum);
  spin->setValue(value);
  spin->setMinimumWidth(56);
  return spin;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, bool checked) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  return box;
}

// The buddy is the control that the label's mnemonic hands focus to.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setBuddy(buddy);
  return label;
}

// Tab follows the rows of options, then the buttons, then the pages; the window opens with the
// focus on "单个图像" rather than on "退出", which a stray Space would press. Ordered once the
// pages exist: Qt leaves alone an order that Tab already follows by going round the chain.
void OrderFocus(QWidget& window) {
  // Each name must belong to a control made by BuildOptionPanel or BuildPages, because findChild's
  // result is used without a check.
  const char* const order[] = {"SpinEdit1",     "SpinEdit2",         "SpinEdit3",
                               "SpinEdit4",     "CheckBox2",         "ck_tif",
                               "CheckBox1",     "SpinEdit5",         "e_ext",
                               "CheckBox3",     "CheckBox4",         "cb_yy",
                               "ck_mrc",        "ck_jbig2_lossless", "SpeedButton2",
                               "SpeedButton1",  "StopButton",        "SpeedButton10",
                               "RzPageControl1"};
  QWidget* previous = nullptr;
  // Each pair of neighbours is linked in turn, (A,B) then (B,C), so one pass builds the whole
  // chain.
  for (const char* name : order) {
    QWidget* control = window.findChild<QWidget*>(QString::fromLatin1(name));
    if (previous != nullptr) {
      QWidget::setTabOrder(previous, control);
    }
    previous = control;
  }
  // "SpeedButton2" is the "单个图像" button.
  window.findChild<QWidget*>(QStringLiteral("SpeedButton2"))->setFocus();
}

// The lines are joined with '\n', with none after the last. An empty range gives an empty string.
QString Lines(const char* const* begin, const char* const* end) {
  QStringList lines;
  for (const char* const* line = begin; line != end; ++line) {
    lines << QString::fromUtf8(*line);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The order of these steps matters. BuildOptionPanel creates the window's layout, which BuildPages
// and the code below fetch through layout(). OrderFocus needs the controls from both panel and
// pages.
MainWindow::MainWindow(WindowPlaces places, UserDialogs& dialogs, ToolDeployment& tools)
    : places_(std::move(places)), dialogs_(dialogs), tools_(tools) {
  setObjectName(QStringLiteral("Form1"));
  setFont(SongFont());
  setGeometry(301, 214, 1412, 722);
  BuildOptionPanel();
  BuildPages();
  OrderFocus(*this);

  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar_->setFixedHeight(kProgressBarHeight);
  // The bar counts in percent, with its text hidden.
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("Panel2"));
  status_->setFixedHeight(kStatusPanelHeight);
  status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status_->setMargin(2);
  status_->setAlignment(Qt::AlignCenter);

  startUpTimer_.setObjectName(QStringLiteral("Timer1"));
  // The timer is single-shot with a 1 ms interval, and showEvent starts it. Settings are then
  // restored after control returns to the event loop, not while the window is first being shown.
  startUpTimer_.setInterval(1);
  startUpTimer_.setSingleShot(true);
  connect(&startUpTimer_, &QTimer::timeout, this,
          [this] { RunGuarded(dialogs_, [this] { FinishStartUp(); }); });

  // The progress bar and status line go below the pages, which BuildPages added with stretch 1, so
  // they keep their fixed heights.
  auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
  layout->addWidget(progressBar_);
  layout->addWidget(status_);

  // This is aggregate initialisation, so the order must follow RunControls' fields. workers_ is
  // left out because StartRun reads it directly.
  const RunControls controls{
      colourFactor_, greyFactor_,       bwFactor_, jpegQuality_, bwAsJbig2_,   jbig2Lossless_,
      bwAsColour_,   colourAsJpeg2000_, mrc_,      twoLayerPdf_, redText_,     ocrLanguage_,
      filePatterns_, passLog_,          failLog_,  pages_,       progressBar_, status_};
  runView_ = std::make_unique<WindowRunView>(controls, dialogs_);
  worker_ =
      std::make_unique<ConversionWorker>(*runView_, progress_, dialogs_, tools_, places_.logFolder);
  // RunFinished re-enables the buttons and finishes a close that closeEvent put off.
  connect(worker_.get(), &ConversionWorker::Finished, this, [this] { RunFinished(); });
  // Each image of a run is converted with the options as they are when it starts.
  const auto optionsChanged = [this] { worker_->UpdateOptions(runView_->ReadOptions()); };
  // workers_ is not connected here. Its value is read only when a run starts, so changing it
  // mid-run does not affect that run.
  for (QSpinBox* spin : {colourFactor_, greyFactor_, bwFactor_, jpegQuality_}) {
    connect(spin, &QSpinBox::valueChanged, this, optionsChanged);
  }
  for (QCheckBox* box :
       {bwAsJbig2_, jbig2Lossless_, bwAsColour_, colourAsJpeg2000_, mrc_, twoLayerPdf_, redText_}) {
    connect(box, &QCheckBox::toggled, this, optionsChanged);
  }
  connect(ocrLanguage_, &QComboBox::currentIndexChanged, this, optionsChanged);
  connect(filePatterns_, &QLineEdit::textChanged, this, optionsChanged);
  // This sets the idle state: the run buttons are enabled and "停止" is disabled. tiffTool_ must
  // already exist for its build button to be found.
  ShowRunning(false);
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildOptionPanel() {
  // This is the window's top-level layout, with no margins or spacing. The panel is added first so
  // it sits above the pages.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFixedHeight(kOptionPanelHeight);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  layout->addWidget(panel);

  // Made in the order in which the settings file lists them.
  QToolButton* quit = AddRunButton(panel, "SpeedButton10", QStringLiteral("退出"), ExitIcon());
  quit->setToolTip(QStringLiteral("退出"));
  QToolButton* single =
      AddRunButton(panel, "SpeedButton2", QStringLiteral("单个图像"), SingleImageIcon());
  QToolButton* folder =
      AddRunButton(panel, "SpeedButton1", QStringLiteral("批量转换"), FolderIcon());
  QToolButton* stop = AddRunButton(panel, "StopButton", QStringLiteral("停止"),
                                   style()->standardIcon(QStyle::SP_BrowserStop));
  stop->setToolTip(QStringLiteral("当前图像完成后停止处理"));
  stop->setMinimumSize(52, 84);  // a short caption; the panel must still fit 1024 pixels
  // The tag marks the button for RestoreSettings and SaveSettings, which get kSkipTag, so its
  // enabled state is not kept.
  stop->setProperty("tag", kSkipTag);
  singleButton_ = single;
  folderButton_ = folder;
  stopButton_ = stop;
  // Defaults are colour 15, grey 3 and black-and-white 1 on a 0–1000 scale, and JPEG quality 75 of
  // 100.
  colourFactor_ = MakeSpinEdit(panel, "SpinEdit1", 1000, 15);
  greyFactor_ = MakeSpinEdit(panel, "SpinEdit2", 1000, 3);
  bwAsJbig2_ = MakeCheckBox(panel, "ck_tif", "黑白图像压缩为jbig2格式pdf", true);
  bwFactor_ = MakeSpinEdit(panel, "SpinEdit3", 1000, 1);
  bwAsColour_ = MakeCheckBox(panel, "CheckBox1", "黑白图像按彩色图像处理", false);
  jpegQuality_ = MakeSpinEdit(panel, "SpinEdit4", 100, 75);
  colourAsJpeg2000_ = MakeCheckBox(panel, "CheckBox2", "彩色图像存储为jpeg2000格式pdf", true);
  // The default patterns are comma-separated.
  filePatterns_ = new QLineEdit(QStringLiteral("*.jpg,*.tif"), panel);
  filePatterns_->setObjectName(QStringLiteral("e_ext"));
  twoLayerPdf_ = MakeCheckBox(panel, "CheckBox3", "双层pdf", false);
  redText_ = MakeCheckBox(panel, "CheckBox4", "文字红色", false);
  ocrLanguage_ = new QComboBox(panel);
  ocrLanguage_->setObjectName(QStringLiteral("cb_yy"));
  for (const char* language : kOcrLanguages) {
    ocrLanguage_->addItem(QString::fromUtf8(language));
  }
  ocrLanguage_->setCurrentIndex(0);
  auto* picture = new ProgramPictureBox(104, panel);
  picture->setObjectName(QStringLiteral("Image1"));
  // A control the older settings files lack: made last, so its key follows theirs, and a file
  // without it leaves one worker per core.
  workers_ = MakeSpinEdit(panel, "SpinEdit5", kMostWorkers, DefaultWorkerCount());
  // The value from DefaultWorkerCount is already at least 1, so raising the minimum leaves it
  // unchanged.
  workers_->setMinimum(1);
  workers_->setMinimumWidth(44);
  jbig2Lossless_ = MakeCheckBox(panel, "ck_jbig2_lossless", "无损JBIG2", false);
  jbig2Lossless_->setToolTip(QStringLiteral("黑白图像的每个像素都保持不变"));
  mrc_ = MakeCheckBox(panel, "ck_mrc", "分层压缩(MRC)", false);
  mrc_->setToolTip(QStringLiteral("灰度和彩色文档图像分为文字层和背景层压缩"));

  // Sized so that the whole panel fits a screen 1024 pixels wide.
  auto* options = new QGridLayout;
  options->setHorizontalSpacing(6);
  options->setVerticalSpacing(2);
  const std::pair<QLabel*, QSpinBox*> factors[] = {
      {MakeLabel(panel, "Label2", "彩色图像压缩因子", colourFactor_), colourFactor_},
      {MakeLabel(panel, "Label3", "灰度图像压缩因子", greyFactor_), greyFactor_},
      {MakeLabel(panel, "Label1", "黑白图像压缩因子", bwFactor_), bwFactor_},
      {MakeLabel(panel, "Label6", "jpeg压缩因子", jpegQuality_), jpegQuality_},
  };
  // Each label/spin pair takes two columns. Labels land in columns 0, 2, 4 and 6, and spin boxes
  // in 1, 3, 5 and 7, which is why the rows below span eight columns.
  int column = 0;
  for (const auto& [label, spin] : factors) {
    options->addWidget(label, 0, column, Qt::AlignRight);
    options->addWidget(spin, 0, column + 1);
    column += 2;
  }
  // The check boxes' captions are wider than the columns above them.
  auto* checks = new QHBoxLayout;
  checks->setSpacing(10);
  checks->addWidget(colourAsJpeg2000_);
  checks->addWidget(bwAsJbig2_);
  checks->addWidget(bwAsColour_);
  checks->addStretch(1);
  checks->addWidget(MakeLabel(panel, "Label8", "并行数", workers_));
  checks->addWidget(workers_);
  // Row 1 spans all eight columns of row 0.
  options->addLayout(checks, 1, 0, 1, 8);
  // In row 2, the patterns take columns 1–3, the two check boxes columns 4 and 5, and the OCR
  // label and combo box columns 6 and 7.
  options->addWidget(MakeLabel(panel, "Label5", "批量图像类型", filePatterns_), 2, 0,
                     Qt::AlignRight);
  options->addWidget(filePatterns_, 2, 1, 1, 3);
  options->addWidget(twoLayerPdf_, 2, 4);
  options->addWidget(redText_, 2, 5);
  options->addWidget(MakeLabel(panel, "Label7", "ocr语言", ocrLanguage_), 2, 6, Qt::AlignRight);
  options->addWidget(ocrLanguage_, 2, 7);
  // The layered and exact codecs in a row of their own, each under the codec it refines: the
  // rows above already fill a screen 1024 pixels wide.
  auto* refinements = new QHBoxLayout;
  refinements->setSpacing(10);
  refinements->addWidget(mrc_);
  refinements->addWidget(jbig2Lossless_);
  refinements->addStretch(1);
  options->addLayout(refinements, 3, 0, 1, 8);

  // The stretch pushes the run buttons and the picture to the right-hand end of the panel.
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(6);
  row->addLayout(options);
  row->addStretch(1);
  row->addWidget(single);
  row->addWidget(folder);
  row->addWidget(stop);
  row->addWidget(quit);
  row->addSpacing(8);
  row->addWidget(picture);

  connect(single, &QToolButton::clicked, this,
          [this] { RunGuarded(dialogs_, [this] { ConvertSingleImage(); }); });
  connect(folder, &QToolButton::clicked, this,
          [this] { RunGuarded(dialogs_, [this] { ConvertFolder(); }); });
  connect(stop, &QToolButton::clicked, this, [this] { StopRun(); });
  // Quitting goes through close(), and so through closeEvent's check for a running conversion.
  connect(quit, &QToolButton::clicked, this, &QWidget::close);
}

// StrongFocus lets the buttons take focus by both Tab and click, which the Tab chain in OrderFocus
// relies on.
QToolButton* MainWindow::AddRunButton(QWidget* panel, const char* name, const QString& caption,
                                      const QIcon& icon) {
  auto* button = new QToolButton(panel);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setIcon(icon);
  button->setIconSize(QSize(40, 40));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::StrongFocus);
  button->setMinimumSize(66, 84);
  return button;
}

// Lines do not wrap and both scroll bars stay on, so long log lines scroll sideways. The sheet
// belongs to pages_, and the returned editor lets the caller fill or keep it.
QPlainTextEdit* MainWindow::AddMemoPage(const char* page, const char* memo,
                                        const QString& caption) {
  auto* sheet = new QWidget(pages_);
  sheet->setObjectName(QString::fromLatin1(page));
  auto* text = new QPlainTextEdit(sheet);
  text->setObjectName(QString::fromLatin1(memo));
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  pages_->addTab(sheet, caption);
  return text;
}

// The tabs come in the order usage notes (index 0, which showEvent selects), pass log, fail log,
// TIFF tool, then change history.
void MainWindow::BuildPages() {
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("RzPageControl1"));
  usageNotes_ = AddMemoPage("TabSheet5", "Memo3", QStringLiteral("使用说明"));
  usageNotes_->setReadOnly(true);
  usageNotes_->setPlainText(Lines(std::begin(kUsageNotes), std::end(kUsageNotes)));
  passLog_ = AddMemoPage("TabSheet1", "Memo1", QStringLiteral("合格日志"));
  failLog_ = AddMemoPage("TabSheet2", "Memo2", QStringLiteral("不合格日志"));
  for (QPlainTextEdit* memo : {usageNotes_, passLog_, failLog_}) {
    // The tag keeps these texts out of the saved settings.
    memo->setProperty("tag", kSkipTag);
  }
  tiffTool_ = new TiffToolPage(dialogs_, pages_);
  pages_->addTab(tiffTool_, QStringLiteral("生成多页TIFF工具"));
  QPlainTextEdit* history = AddMemoPage("TabSheet6", "Memo4", QStringLiteral("更新日志"));
  history->setReadOnly(true);
  history->setPlainText(Lines(std::begin(kChangeHistory), std::end(kChangeHistory)));
  // Stretch 1 gives the pages all the height the fixed-height panel, bar and status line leave.
  qobject_cast<QVBoxLayout*>(layout())->addWidget(pages_, 1);
}

bool MainWindow::RunInProgress() const {
  return worker_->Running();
}

void MainWindow::StopRun() {
  StopRun(false);
}

// This does nothing while idle. Disabling "停止" keeps a second press from stopping the run again.
// The status text stays until something else sets it.
void MainWindow::StopRun(bool quietly) {
  if (worker_->Running()) {
    worker_->Stop(quietly);
    stopButton_->setEnabled(false);
    status_->setText(QStringLiteral("正在停止,请稍等......"));
  }
}

// While running, "单个图像" and "批量转换" are disabled and "停止" is enabled. When idle, the reverse holds.
void MainWindow::ShowRunning(bool running) {
  singleButton_->setEnabled(!running);
  folderButton_->setEnabled(!running);
  stopButton_->setEnabled(running);
  // The multi-page TIFF tool shares the progress window with the run.
  if (auto* build = tiffTool_->findChild<QToolButton*>(QStringLiteral("SpeedButton9"))) {
    build->setEnabled(!running);
  }
}

void MainWindow::RunFinished() {
  ShowRunning(false);
  // closeAfterRun_ is set by closeEvent. This close() goes through closeEvent again, which now
  // finds the worker idle, saves settings and closes.
  if (closeAfterRun_) {
    close();
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show does this work. Later show events, such as after the window is restored,
  // return here.
  if (shownBefore_) {
    return;
  }
  shownBefore_ = true;
  pages_->setCurrentIndex(0);
  QCoreApplication::setApplicationName(QString::fromUtf8(kTitle));
  setWindowTitle(QString::fromUtf8(kCaption));
  status_->setText(QString::fromUtf8(kIdleStatus));
  status_->setToolTip(status_->text());
  // Both log pages show the usage notes until the first run.
  passLog_->setPlainText(usageNotes_->toPlainText());
  failLog_->setPlainText(usageNotes_->toPlainText());
  startUpTimer_.start();
}

void MainWindow::FinishStartUp() {
  // Stopping the timer means that a direct call made before it fires is not followed by a second
  // run from the timer.
  startUpTimer_.stop();
  RestoreSettings(this, places_.settingsPath, kSkipTag);
  tools_.DeployJbig2Encoder();
}

// Closing during a run goes like this: the close is ignored and the user is asked. On yes,
// closeAfterRun_ is set and the run is stopped quietly, and when it ends RunFinished calls close()
// again. A further close while waiting returns without asking. On no, the run goes on.
void MainWindow::closeEvent(QCloseEvent* event) {
  // A run in progress is stopped first; the window closes once its logs are written.
  if (worker_->Running()) {
    event->ignore();
    if (closeAfterRun_ || !dialogs_.Confirm("正在处理,是否停止处理并退出?")) {
      return;
    }
    closeAfterRun_ = true;
    if (!worker_->Running()) {  // it ended while the question was open
      // The call is queued so the close happens after this closeEvent has returned, not inside it.
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      return;
    }
    StopRun(true);
    return;
  }
  // Settings are saved only when closing while idle. The window still closes if saving fails,
  // since accept follows regardless.
  RunGuarded(dialogs_, [this] { SaveSettings(this, places_.settingsPath, kSkipTag); });
  event->accept();
}

void MainWindow::StartRun(bool single, const std::string& input) {
  // An empty result, as when the dialog is cancelled, starts nothing. The worker is checked again
  // after the dialog.
  const std::string output = dialogs_.ChooseFolder("请选择pdf保存路径", true);
  if (!output.empty() && !worker_->Running()) {
    ShowRunning(true);
    // The options and the worker count are taken as they are at this moment.
    worker_->Start(single, input, output, runView_->ReadOptions(), workers_->value());
  }
}

void MainWindow::ConvertSingleImage() {
  // Runs share the work files and the log pages: one at a time.
  if (worker_->Running()) {
    dialogs_.ShowNotice("正在处理,请等待当前任务完成!");
    return;
  }
  // An empty path, meaning no file was chosen, leaves everything unchanged.
  const std::string image = dialogs_.OpenImageFile();
  if (!image.empty()) {
    StartRun(true, image);
  }
}

void MainWindow::ConvertFolder() {
  if (worker_->Running()) {
    dialogs_.ShowNotice("正在处理,请等待当前任务完成!");
    return;
  }
  // An empty path, meaning no folder was chosen, leaves everything unchanged.
  const std::string input = dialogs_.ChooseFolder("请选择图像路径", false);
  if (!input.empty()) {
    StartRun(false, input);
  }
}

}  // namespace pagefold::app
