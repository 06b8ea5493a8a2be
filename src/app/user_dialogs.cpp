#include "app/user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "app/folder_chooser.h"
#include "app/image_filters.h"

namespace pagefold::app {

std::string QtUserDialogs::OpenImageFile() {
  return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), QString(),
                                      GeneralImageFilter())
      .toStdString();
}

std::vector<std::string> QtUserDialogs::OpenImageFiles() {
  std::vector<std::string> files;
  for (const QString& file : QFileDialog::getOpenFileNames(QApplication::activeWindow(), QString(),
                                                           QString(), ImageFilterByFormat())) {
    files.push_back(file.toStdString());
  }
  return files;
}

std::string QtUserDialogs::SaveTiffFile() {
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString(),
                     QStringLiteral("*.tif (*.tif)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("tif"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return dialog.selectedFiles().front().toStdString();
}

std::string QtUserDialogs::ChooseFolder(const std::string& title, bool newStyle) {
  return app::ChooseFolder(title, std::string(), nullptr, newStyle);
}

void QtUserDialogs::ShowNotice(const std::string& text) {
  app::ShowNotice(text);
}

bool QtUserDialogs::Confirm(const std::string& question) {
  return app::ShowNotice(question, nullptr, {}, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtUserDialogs::ShowError(const std::string& message) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                        QString::fromStdString(message));
}

}  // namespace pagefold::app
