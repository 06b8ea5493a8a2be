#pragma once

#include <QMessageBox>
#include <string>

// The folder chooser of the conversions and the notice box of every announcement.
namespace pagefold::app {

// The chosen folder trimmed, with "/" appended unless it is empty or already ends in one.
std::string NormaliseChosenFolder(const std::string& folder);

// Lets the user pick a folder; empty when cancelled. The classic chooser starts in
// `initialFolder` when that folder exists and keeps the program's other windows disabled while it
// is open; the new-style one starts at the file-system root and has no owner.
std::string ChooseFolder(const std::string& title, const std::string& initialFolder, QWidget* owner,
                         bool newStyle);

// A message box above all windows, captioned "提示" unless another caption is given, owned by the
// active window when no owner is given. Returns the button pressed.
QMessageBox::StandardButton ShowNotice(const std::string& text, QWidget* owner = nullptr,
                                       const std::string& caption = {},
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace pagefold::app
