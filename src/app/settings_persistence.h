#pragma once

#include <string>

class QWidget;

// Keeps the state of a window's controls in an INI file between starts of the program. Which
// state is kept follows from each control's kind alone; a control opts out by carrying the skip
// tag in its dynamic property "tag".
namespace pagefold::app {

// SettingsFolder() (beside the program, or the user's settings folder) + the program's file name
// without extension + ".ini".
std::string DefaultSettingsPath();

// Writes the window's placement and, in the order the controls were made, every control's
// state under the section named after the window. An empty path means DefaultSettingsPath().
void SaveSettings(QWidget* window, const std::string& path, int skipTag);

// Fits the window, frame included, to the screen's work area (FitToWorkArea; the stored placement
// is not used), then gives every control the state stored for it; a missing key leaves a control
// as it is, except a drop-down list, which falls back to its first entry.
void RestoreSettings(QWidget* window, const std::string& path, int skipTag);

}  // namespace pagefold::app
