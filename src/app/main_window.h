#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/progress_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace pagefold {
class ToolDeployment;
}  // namespace pagefold

namespace pagefold::app {

class ConversionWorker;
class TiffToolPage;
class UserDialogs;
class WindowRunView;

// Where the window keeps its settings and the two log files.
struct WindowPlaces {
  std::string settingsPath;  // empty: DefaultSettingsPath()
  std::string logFolder;     // ends in "/"
};

// The program's one window (objectName "Form1"): the conversion options and buttons, the pages of
// usage notes, pass log, fail log, multi-page TIFF tool and change history, the progress bar and
// the status line.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSkipTag = 1;  // carried by the controls whose state is not kept
  static constexpr const char* kTitle = "Tarnwellpagefold转换器";
  static constexpr const char* kCaption = "Tarnwellpagefold转换器 ver:2.02";
  static constexpr const char* kIdleStatus = "请选择\"单个图像\"或\"批量转换\"开始转换";

  MainWindow(WindowPlaces places, UserDialogs& dialogs, ToolDeployment& tools);
  ~MainWindow() override;

  // "单个图像": one image file into a chosen folder.
  void ConvertSingleImage();
  // "批量转换": every matching image of a folder tree into a chosen folder.
  void ConvertFolder();
  // What the one-shot timer does shortly after the window is first shown.
  void FinishStartUp();

  TiffToolPage* TiffTool() const { return tiffTool_; }
  // From the start of a conversion run until all it showed has reached the window.
  bool RunInProgress() const;
  // "停止": the run ends after the current image, or sooner where it can end cleanly.
  void StopRun();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildOptionPanel();
  void BuildPages();
  QToolButton* AddRunButton(QWidget* panel, const char* name, const QString& caption,
                            const QIcon& icon);
  QPlainTextEdit* AddMemoPage(const char* page, const char* memo, const QString& caption);
  void StartRun(bool single, const std::string& input);
  // Quietly: the run's remaining notices are not shown, since the window is closing.
  void StopRun(bool quietly);
  void ShowRunning(bool running);
  void RunFinished();

  WindowPlaces places_;
  UserDialogs& dialogs_;
  ToolDeployment& tools_;
  QtProgressWindow progress_;
  bool shownBefore_ = false;

  QSpinBox* colourFactor_ = nullptr;
  QSpinBox* greyFactor_ = nullptr;
  QSpinBox* bwFactor_ = nullptr;
  QSpinBox* jpegQuality_ = nullptr;
  QSpinBox* workers_ = nullptr;  // 并行数: images converted side by side
  QCheckBox* bwAsJbig2_ = nullptr;
  QCheckBox* jbig2Lossless_ = nullptr;  // 无损JBIG2
  QCheckBox* mrc_ = nullptr;            // 分层压缩(MRC)
  QCheckBox* bwAsColour_ = nullptr;
  QCheckBox* colourAsJpeg2000_ = nullptr;
  QCheckBox* twoLayerPdf_ = nullptr;
  QCheckBox* redText_ = nullptr;
  QComboBox* ocrLanguage_ = nullptr;
  QLineEdit* filePatterns_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QPlainTextEdit* usageNotes_ = nullptr;
  QPlainTextEdit* passLog_ = nullptr;
  QPlainTextEdit* failLog_ = nullptr;
  TiffToolPage* tiffTool_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* status_ = nullptr;
  QToolButton* singleButton_ = nullptr;
  QToolButton* folderButton_ = nullptr;
  QToolButton* stopButton_ = nullptr;
  QTimer startUpTimer_;
  bool closeAfterRun_ = false;

  std::unique_ptr<WindowRunView> runView_;
  std::unique_ptr<ConversionWorker>
      worker_;  // after the view: it ends its run before the view goes
};

}  // namespace pagefold::app
