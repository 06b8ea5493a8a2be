// Draws the main window's five pages and the progress window into PNG files:
//   pagefold_screenshots OUTPUT_FOLDER [IMAGE...]
// The images, when given, fill the list of the multi-page TIFF tool and the first is previewed.
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "app/app_font.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/tiff_tool_page.h"
#include "app/user_dialogs.h"
#include "store/deployment.h"

namespace {

// Every dialog returns an empty choice or a refusal, so no modal dialog ever stops the drawing.
// Errors are still printed to stderr so that a failed step can be seen.
class NoDialogs : public pagefold::app::UserDialogs {
 public:
  std::string OpenImageFile() override { return {}; }
  std::vector<std::string> OpenImageFiles() override { return {}; }
  std::string SaveTiffFile() override { return {}; }
  std::string ChooseFolder(const std::string&, bool) override { return {}; }
  void ShowNotice(const std::string&) override {}
  bool Confirm(const std::string&) override { return false; }
  void ShowError(const std::string& message) override {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
};

// Pending events are processed first, so layout and painting are up to date before the widget is
// grabbed. A failed write is reported but does not stop the run.
void Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  if (!widget.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
}

}  // namespace

// Exits with status 2 when no output folder is given. Otherwise it writes one PNG per tab, then
// the progress window and the wait window.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: pagefold_screenshots OUTPUT_FOLDER [IMAGE...]\n");
    return 2;
  }
  QApplication::setFont(pagefold::app::SongFont());
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  // A temporary folder gives the window a fresh settings file that is removed when the program
  // ends.
  QTemporaryDir settings;
  NoDialogs dialogs;
  pagefold::ToolDeployment tools;
  pagefold::app::MainWindow window({settings.filePath("pagefold.ini").toStdString(), "/tmp/"},
                                   dialogs, tools);
  window.resize(1412, 722);
  window.show();
  auto* pages = window.findChild<QTabWidget*>();
  for (int image = 2; image < argc; ++image) {
    window.TiffTool()->List()->addItem(QString::fromLocal8Bit(argv[image]));
  }
  // The names follow the tab order, from index 0 to 4.
  const char* names[] = {"main-window", "pass-log", "fail-log", "tiff-tool", "change-history"};
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    // Tab 3 is the TIFF tool. Its first listed image is selected only when images were given,
    // which previews that image.
    if (page == 3 && argc > 2) {
      window.TiffTool()->List()->setCurrentRow(0);
    }
    Save(window, folder + QString::fromLatin1(names[page]) + QStringLiteral(".png"));
  }
  // With an end of 5, position 2 draws the bar at 40%. The time line is filled at once so the
  // picture shows it.
  pagefold::app::ShowProgress("正在处理,请稍等", 1, true, 5, "/home/user/scans/page-003.tif");
  pagefold::app::StepProgress(true, 2, -1);
  pagefold::app::CurrentProgressForm()->UpdateTimeLine();
  Save(*pagefold::app::CurrentProgressForm(), folder + QStringLiteral("progress-window.png"));
  pagefold::app::CloseProgress();
  pagefold::app::ShowWaitWindow("正在检索,请稍等....../home/user/scans/", "已检索到12个文件", true);
  Save(*pagefold::app::CurrentProgressForm(), folder + QStringLiteral("wait-window.png"));
  pagefold::app::CloseProgress();
  return 0;
}
