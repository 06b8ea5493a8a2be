#pragma once

#include "batch/run_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QTabWidget;

namespace pagefold::app {

class UserDialogs;

// OcrLanguage from the index of the chosen language: the index itself for 1 to 6, else 0.
int OcrLanguageFromIndex(int index);

// The main window's controls that a conversion run reads and writes.
struct RunControls {
  QSpinBox* colourFactor;
  QSpinBox* greyFactor;
  QSpinBox* bwFactor;
  QSpinBox* jpegQuality;
  QCheckBox* bwAsJbig2;
  QCheckBox* jbig2Lossless;
  QCheckBox* bwAsColour;
  QCheckBox* colourAsJpeg2000;
  QCheckBox* mrc;
  QCheckBox* twoLayerPdf;
  QCheckBox* redText;
  QComboBox* ocrLanguage;
  QLineEdit* filePatterns;
  QPlainTextEdit* passLog;
  QPlainTextEdit* failLog;
  QTabWidget* pages;
  QProgressBar* progress;
  QLabel* status;  // its idle text is kept in its tool tip
};

// A conversion run shown in the main window.
class WindowRunView : public RunView {
 public:
  WindowRunView(const RunControls& controls, UserDialogs& dialogs)
      : controls_(controls), dialogs_(dialogs) {}

  ConversionOptions ReadOptions() override;
  void ClearLogs() override;
  void AppendPassLog(const std::string& line) override;
  void AppendFailLog(const std::string& line) override;
  void ShowLogPage(LogPage page) override;
  void SetStatus(const std::string& text) override;
  void ResetStatus() override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  void SetItemProgress(double done) override;
  void ShowNotice(const std::string& text) override;

 private:
  // The bar moves within an image too: each image of the run takes this many of its steps.
  static constexpr int kStepsPerImage = 100;

  RunControls controls_;
  UserDialogs& dialogs_;
  int position_ = 0;
};

}  // namespace pagefold::app
