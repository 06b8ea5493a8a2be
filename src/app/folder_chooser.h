#pragma once

#include <QMessageBox>
#include <string>

class QFileDialog;

// The folder chooser of the conversions, the notice box of every announcement, and what every
// file dialog and message box of the program has in common.
namespace pagefold::app {

// The chosen folder trimmed, with "/" appended unless it is empty or already ends in one.
std::string NormaliseChosenFolder(const std::string& folder);

// Lets the user pick a folder; empty when cancelled. Both choosers start in `initialFolder` when
// that folder exists, else in the user's home folder. The classic chooser keeps the program's
// other windows disabled while it is open; the new-style one has no owner.
std::string ChooseFolder(const std::string& title, const std::string& initialFolder, QWidget* owner,
                         bool newStyle);

// A message box above all windows, captioned "提示" unless another caption is given, owned by the
// active window when no owner is given. Returns the button pressed.
QMessageBox::StandardButton ShowNotice(const std::string& text, QWidget* owner = nullptr,
                                       const std::string& caption = {},
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Qt's own dialog rather than the desktop's, so that it has the program's texts and size
// everywhere: 900 x 600 pixels or 70 % of the screen's work area, whichever is smaller, with a
// name column wide enough for long file names.
void PrepareFileDialog(QFileDialog& dialog);

// Makes the box wide enough for the window manager to show its whole caption beside the
// title-bar buttons.
void FitCaption(QMessageBox& box);

}  // namespace pagefold::app
