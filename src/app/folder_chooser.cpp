#include "app/folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "util/path_text.h"

namespace pagefold::app {

std::string NormaliseChosenFolder(const std::string& folder) {
  const std::string trimmed = Trim(folder);
  return trimmed.empty() ? trimmed : WithTrailingSlash(trimmed);
}

std::string ChooseFolder(const std::string& title, const std::string& initialFolder, QWidget* owner,
                         bool newStyle) {
  QString start = QDir::rootPath();
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  if (newStyle) {
    owner = nullptr;
  } else {
    const QString initial = QString::fromStdString(initialFolder);
    start = !initial.isEmpty() && QFileInfo(initial).isDir() ? initial : QString();
    if (owner == nullptr) {
      owner = QApplication::activeWindow();
    }
  }
  const QString chosen =
      QFileDialog::getExistingDirectory(owner, QString::fromStdString(title), start, options);
  return NormaliseChosenFolder(chosen.toStdString());
}

QMessageBox::StandardButton ShowNotice(const std::string& text, QWidget* owner,
                                       const std::string& caption,
                                       QMessageBox::StandardButtons buttons) {
  if (owner == nullptr) {
    owner = QApplication::activeWindow();
  }
  QMessageBox box(QMessageBox::NoIcon,
                  QString::fromStdString(caption.empty() ? std::string("提示") : caption),
                  QString::fromStdString(text), buttons, owner);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace pagefold::app
