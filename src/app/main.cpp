#include <QApplication>
#include <clocale>
#include <optional>

#include "app/app_font.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/qt_message_pump.h"
#include "app/user_dialogs.h"
#include "engine/program_lifetime.h"
#include "platform/executable_path.h"
#include "platform/instance_lock.h"
#include "store/deployment.h"

int main(int argc, char** argv) {
  // One instance at a time: runs share the tool folders and the work files. A second start
  // ends without a word.
  const std::optional<pagefold::InstanceLock> lock =
      pagefold::InstanceLock::TryAcquire("qxware_pagefold");
  if (!lock) {
    return 0;
  }
  const pagefold::ProgramLifetime lifetime;
  QApplication application(argc, argv);
  // Qt takes the user's locale for the C library; numbers in the PDFs and the log times must
  // not follow it.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
  QApplication::setFont(pagefold::app::SongFont());
  QCoreApplication::setApplicationName(QString::fromUtf8(pagefold::app::MainWindow::kTitle));
  pagefold::app::InstallQtMessagePump();
  QObject::connect(&application, &QGuiApplication::lastWindowClosed,
                   [] { pagefold::app::RequestTermination(); });

  pagefold::app::QtUserDialogs dialogs;
  pagefold::ToolDeployment tools;
  int status = 0;
  {
    pagefold::app::MainWindow window({std::string(), pagefold::ExeFolder()}, dialogs, tools);
    window.show();
    status = QApplication::exec();
  }
  pagefold::app::CloseProgress();
  return status;
}
