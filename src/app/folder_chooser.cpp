/*
 * Builds the program's folder chooser and notice box on Qt's own dialogs and gives every file
 * dialog and message box the same sizing. ChooseFolder and ShowNotice use the active window as
 * owner when none is given, except that the new-style chooser always drops its owner.
 * PrepareFileDialog and FitCaption set the sizes that all the dialogs share.
 */
#include "app/folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QScreen>
#include <QSpacerItem>
#include <QTreeView>
#include <algorithm>

#include "util/path_text.h"

namespace pagefold::app {
namespace {

constexpr QSize kFileDialogSize(900, 600);
constexpr double kFileDialogScreenShare = 0.7;
constexpr int kMessageBoxWidth = 320;
// The title-bar buttons and icon beside a caption, and the frame around them.
constexpr int kTitleBarRoom = 160;

}  // namespace

std::string NormaliseChosenFolder(const std::string& folder) {
  const std::string trimmed = Trim(folder);
  // For example, "  /tmp/x " becomes "/tmp/x/", while blank text stays empty so that the caller
  // can tell nothing was chosen.
  return trimmed.empty() ? trimmed : WithTrailingSlash(trimmed);
}

std::string ChooseFolder(const std::string& title, const std::string& initialFolder, QWidget* owner,
                         bool newStyle) {
  if (newStyle) {
    owner = nullptr;
  } else if (owner == nullptr) {
    owner = QApplication::activeWindow();
  }
  const QString initial = QString::fromStdString(initialFolder);
  QFileDialog dialog(owner, QString::fromStdString(title),
                     !initial.isEmpty() && QFileInfo(initial).isDir() ? initial : QDir::homePath());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  PrepareFileDialog(dialog);
  // Cancelling, or accepting with nothing selected, gives the empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {};
  }
  return NormaliseChosenFolder(dialog.selectedFiles().front().toStdString());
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
  FitCaption(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QSize size = kFileDialogSize;
  if (const QScreen* screen = dialog.screen()) {
    // The dialog takes the smaller of 900 x 600 and 70 % of the work area in each direction: a
    // 1280 x 800 work area gives 896 x 560.
    size = size.boundedTo(screen->availableGeometry().size() * kFileDialogScreenShare);
  }
  dialog.resize(size);
  // "treeView" is the detail view of Qt's own dialog, which exists only because
  // DontUseNativeDialog is set first. When the view is not found, the column width stays as it
  // was.
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    details->header()->resizeSection(0, size.width() / 2);
  }
}

void FitCaption(QMessageBox& box) {
  // The box sizes itself to its layout when shown, so the width goes into the layout.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) {
    return;
  }
  // The box is at least 320 pixels wide, or wider when the caption's text plus 160 pixels for the
  // title-bar buttons and frame needs more.
  const int width = std::max(
      kMessageBoxWidth, box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom);
  // A fixed-width spacer in a new last row spanning every column sets the layout's minimum width,
  // and with it the box's width.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace pagefold::app
