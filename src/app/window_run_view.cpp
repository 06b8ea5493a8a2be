/*
 * Connects a conversion run to the main window's widgets. ReadOptions copies each conversion
 * control into a ConversionOptions, and the log, page and status calls write to their widgets.
 * Notices go through UserDialogs. Progress uses a finer scale: the bar's maximum is images times
 * kStepsPerImage. SetProgressPosition records the current image, and SetItemProgress adds that
 * image's fraction, so a position must be set before item progress shows.
 */
#include "app/window_run_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "app/user_dialogs.h"
#include "util/path_text.h"

namespace pagefold::app {

int OcrLanguageFromIndex(int index) {
  // For example, indices 1 to 6 pass through, while 0, 7 or the -1 of an empty combo box all give
  // 0.
  return index >= 1 && index <= 6 ? index : 0;
}

ConversionOptions WindowRunView::ReadOptions() {
  ConversionOptions options;
  options.ColourFactor = controls_.colourFactor->value();
  options.GreyFactor = controls_.greyFactor->value();
  options.BwFactor = controls_.bwFactor->value();
  options.JpegQuality = controls_.jpegQuality->value();
  options.BwAsJbig2 = controls_.bwAsJbig2->isChecked();
  options.Jbig2Lossless = controls_.jbig2Lossless->isChecked();
  options.BwAsColour = controls_.bwAsColour->isChecked();
  options.ColourAsJpeg2000 = controls_.colourAsJpeg2000->isChecked();
  options.Mrc = controls_.mrc->isChecked();
  options.TwoLayerPdf = controls_.twoLayerPdf->isChecked();
  options.RedText = controls_.redText->isChecked();
  options.OcrLanguage = OcrLanguageFromIndex(controls_.ocrLanguage->currentIndex());
  options.FilePatterns = Trim(controls_.filePatterns->text().toStdString());
  return options;
}

void WindowRunView::ClearLogs() {
  controls_.passLog->clear();
  controls_.failLog->clear();
}

void WindowRunView::AppendPassLog(const std::string& line) {
  controls_.passLog->appendPlainText(QString::fromStdString(line));
}

void WindowRunView::AppendFailLog(const std::string& line) {
  controls_.failLog->appendPlainText(QString::fromStdString(line));
}

void WindowRunView::ShowLogPage(LogPage page) {
  // The enum's value is used as the tab index, so LogPage's order must match the order of the
  // tabs.
  controls_.pages->setCurrentIndex(static_cast<int>(page));
}

void WindowRunView::SetStatus(const std::string& text) {
  controls_.status->setText(QString::fromStdString(text));
}

void WindowRunView::ResetStatus() {
  controls_.status->setText(controls_.status->toolTip());
}

void WindowRunView::SetProgressMaximum(int maximum) {
  // For example, 5 images give a maximum of 500 steps.
  controls_.progress->setMaximum(maximum * kStepsPerImage);
}

// Position n is the n-th image, under way: the bar shows the images before it as done.
void WindowRunView::SetProgressPosition(int position) {
  position_ = position;
  // For example, position 3 shows 200, and positions 0 and 1 both show an empty bar.
  controls_.progress->setValue(std::max(0, position - 1) * kStepsPerImage);
}

void WindowRunView::SetItemProgress(double done) {
  if (position_ > 0) {
    // For example, position_ 3 with done 0.25 gives 200 + 25 = 225; while position_ is 0 the call
    // does nothing.
    controls_.progress->setValue((position_ - 1) * kStepsPerImage +
                                 static_cast<int>(std::lround(done * kStepsPerImage)));
  }
}

void WindowRunView::ShowNotice(const std::string& text) {
  dialogs_.ShowNotice(text);
}

}  // namespace pagefold::app
