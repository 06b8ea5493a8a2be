#include <QApplication>
#include <clocale>
#include <optional>

#include "app/app_font.h"
#include "app/button_icons.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/qt_message_pump.h"
#include "app/qt_translations.h"
#include "app/settings_persistence.h"
#include "app/user_dialogs.h"
#include "engine/program_lifetime.h"
#include "platform/instance_lock.h"
#include "platform/user_places.h"
#include "store/deployment.h"
#include "util/error.h"

int main(int argc, char** argv) {
  // One window at a time: a second start ends without a word. A lock that cannot be taken at
  // all is said in a message box.
  std::optional<pagefold::InstanceLock> lock;
  try {
    lock = pagefold::InstanceLock::TryAcquire("qxware_pagefold");
  } catch (const pagefold::Error& error) {
    QApplication application(argc, argv);
    pagefold::app::InstallQtTranslations(application);
    pagefold::app::QtUserDialogs().ShowError(error.what());
    return 2;
  }
  if (!lock) {
    return 0;
  }
  QApplication application(argc, argv);
  pagefold::app::InstallQtTranslations(application);
  pagefold::app::QtUserDialogs dialogs;
  const pagefold::ProgramLifetime lifetime;
  // Qt takes the user's locale for the C library; numbers in the PDFs and the log times must
  // not follow it.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
  QApplication::setFont(pagefold::app::SongFont());
  QApplication::setWindowIcon(pagefold::app::ProgramIcon());
  QCoreApplication::setApplicationName(QString::fromUtf8(pagefold::app::MainWindow::kTitle));
  pagefold::app::InstallQtMessagePump();
  QObject::connect(&application, &QGuiApplication::lastWindowClosed,
                   [] { pagefold::app::RequestTermination(); });

  // An installed program keeps its settings and logs in the user's folders, made here.
  pagefold::app::WindowPlaces places;
  try {
    places = {pagefold::app::DefaultSettingsPath(), pagefold::LogFolder()};
  } catch (const pagefold::Error& error) {
    dialogs.ShowError(error.what());
    return 2;
  }
  pagefold::ToolDeployment tools;
  int status = 0;
  {
    pagefold::app::MainWindow window(places, dialogs, tools);
    window.show();
    status = QApplication::exec();
  }
  pagefold::app::CloseProgress();
  return status;
}
