/*
 * Shows the main window's file, folder and message dialogs with Qt. Each file or folder dialog
 * opens in the folder last remembered in the settings file for its kind. When the user accepts,
 * the folder of what was chosen is stored back under that same kind. Ask is the shared path for
 * file dialogs: it runs the dialog modally and turns a cancel into an empty list. Remember writes
 * the folder but never lets a settings error stop the dialog from returning its answer.
 */
#include "app/user_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "app/folder_chooser.h"
#include "app/folder_memory.h"
#include "app/image_filters.h"
#include "app/main_window.h"
#include "util/error.h"
#include "util/path_text.h"

namespace pagefold::app {
namespace {

// The answer of an accepted dialog; nothing when it was cancelled.
QStringList Ask(QFileDialog& dialog) {
  PrepareFileDialog(dialog);
  // exec blocks until the dialog closes; only an accepted dialog yields its selection, so callers
  // read an empty list as a cancel.
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

}  // namespace

QtUserDialogs::QtUserDialogs(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

std::string QtUserDialogs::OpenImageFile() {
  QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("请选择图像文件"),
                     QString::fromStdString(LastFolder(settingsPath_, FolderKind::Image)),
                     GeneralImageFilter());
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QStringList chosen = Ask(dialog);
  if (chosen.isEmpty()) {
    return {};
  }
  // ExistingFile mode allows a single selection, so the first entry is the whole answer.
  const std::string file = chosen.front().toStdString();
  Remember(FolderKind::Image, FolderOfPath(file));
  return file;
}

std::vector<std::string> QtUserDialogs::OpenImageFiles() {
  QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("请选择要合并的图像文件"),
                     QString::fromStdString(LastFolder(settingsPath_, FolderKind::Image)),
                     ImageFilterByFormat());
  dialog.setFileMode(QFileDialog::ExistingFiles);
  std::vector<std::string> files;
  for (const QString& file : Ask(dialog)) {
    files.push_back(file.toStdString());
  }
  if (!files.empty()) {
    // Only the folder of the first file is stored; a cancelled or empty selection stores nothing.
    Remember(FolderKind::Image, FolderOfPath(files.front()));
  }
  return files;
}

std::string QtUserDialogs::SaveTiffFile() {
  QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("请选择多页TIFF保存路径"),
                     QString::fromStdString(LastFolder(settingsPath_, FolderKind::Tiff)),
                     QStringLiteral("*.tif (*.tif)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Qt appends "tif" when the typed name has no suffix, so a bare name still becomes a TIFF path.
  dialog.setDefaultSuffix(QStringLiteral("tif"));
  const QStringList chosen = Ask(dialog);
  if (chosen.isEmpty()) {
    return {};
  }
  const std::string file = chosen.front().toStdString();
  Remember(FolderKind::Tiff, FolderOfPath(file));
  return file;
}

std::string QtUserDialogs::ChooseFolder(const std::string& title, bool newStyle) {
  // The style picks the remembered kind both for opening and for storing, so each style of chooser
  // returns to its own last folder.
  const FolderKind kind = newStyle ? FolderKind::Pdf : FolderKind::Image;
  const std::string folder =
      app::ChooseFolder(title, LastFolder(settingsPath_, kind), nullptr, newStyle);
  if (!folder.empty()) {
    Remember(kind, folder);
  }
  return folder;
}

void QtUserDialogs::ShowNotice(const std::string& text) {
  app::ShowNotice(text);
}

bool QtUserDialogs::Confirm(const std::string& question) {
  // Only the Yes button gives true; any other way of closing the box gives false.
  return app::ShowNotice(question, nullptr, {}, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtUserDialogs::ShowError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(MainWindow::kTitle),
                  QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
  FitCaption(box);
  box.exec();
}

void QtUserDialogs::Remember(FolderKind kind, const std::string& folder) {
  // Only a convenience: a settings file that cannot be written must not undo the user's choice,
  // and closing the window reports it anyway.
  try {
    // Only Error is swallowed; any other exception still reaches the caller.
    KeepLastFolder(settingsPath_, kind, folder);
  } catch (const Error&) {
  }
}

}  // namespace pagefold::app
