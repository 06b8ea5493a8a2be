#pragma once

class QCoreApplication;

namespace pagefold::app {

// Installs Qt's own Chinese texts (the buttons and labels of the stock dialogs) on the
// application. False, with nothing installed, when Qt's translations are not on the system.
bool InstallQtTranslations(QCoreApplication& application);

}  // namespace pagefold::app
