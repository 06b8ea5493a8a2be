/*
 * Loads Qt's own Simplified Chinese catalogue from Qt's translations folder and installs it
 * application-wide.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace pagefold::app {

bool InstallQtTranslations(QCoreApplication& application) {
  // The program speaks Chinese whatever the user's locale.
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  QCoreApplication::installTranslator(translator.get());
  // Released only after a successful load. On failure the unique_ptr deletes the unused
  // translator, and the application object then owns the installed one.
  QTranslator* installed = translator.release();
  installed->setParent(&application);
  return true;
}

}  // namespace pagefold::app
