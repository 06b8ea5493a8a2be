#pragma once

class QWidget;

namespace pagefold::app {

// Fits the window, its frame included, to the work area of its screen. The window manager adds
// the frame only once it has placed the window, so the window is fitted again whenever the frame
// it reports differs from the one the last fit allowed for.
void FitToWorkArea(QWidget* window);

}  // namespace pagefold::app
