/*
 * Tests that FitToWorkArea sizes a window to its screen's available geometry, then fits the outer
 * frame to that area once the platform has drawn one after show, and leaves a later move or a
 * maximise alone. The last test puts the main window on the small test screen and checks that it
 * fills the work area and shows the named controls inside it.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <cstdlib>

#include "app/main_window.h"
#include "app_test_support.h"
#include "store/deployment.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

// Returns the screen named testing::kSmallScreen, or nullptr when none has that name, which the
// caller asserts against.
QScreen* SmallScreen() {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == QLatin1String(testing::kSmallScreen)) {
      return screen;
    }
  }
  return nullptr;
}

TEST(FitToWorkArea, FitsAgainOnceTheFrameIsKnown) {
  QWidget window;
  app::FitToWorkArea(&window);  // not shown yet: no frame so far
  const QRect work = window.screen()->availableGeometry();
  EXPECT_EQ(window.geometry(), work);
  window.show();
  QCoreApplication::processEvents();
  // Without a frame, frame and client geometry are equal and the next check would prove nothing.
  ASSERT_NE(window.frameGeometry(), window.geometry()) << "the platform draws a frame";
  EXPECT_EQ(window.frameGeometry(), work) << "the frame lies inside the work area";
}

TEST(FitToWorkArea, LeavesAWindowTheUserMovedWhereItIs) {
  QWidget window;
  window.show();
  QCoreApplication::processEvents();
  app::FitToWorkArea(&window);
  EXPECT_EQ(window.frameGeometry(), window.screen()->availableGeometry());
  // After the fit, a move made later must survive event processing rather than being undone.
  window.setGeometry(100, 120, 400, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.geometry(), QRect(100, 120, 400, 300));
}

TEST(FitToWorkArea, LeavesAMaximisedWindowMaximised) {
  QWidget window;
  app::FitToWorkArea(&window);
  window.showMaximized();
  QCoreApplication::processEvents();
  ASSERT_NE(window.frameGeometry(), window.geometry()) << "the platform draws a frame";
  EXPECT_TRUE(window.isMaximized());
}

TEST(MainWindowPlacement, EverythingFitsA1024By768Screen) {
  QScreen* small = SmallScreen();
  ASSERT_NE(small, nullptr);
  testing::ScopedTempDir dir;
  // Sends the start-up's data into the temporary folder.
  setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  testing::ScriptedDialogs dialogs;
  ToolDeployment tools;
  app::MainWindow window({dir.File("pagefold.ini"), dir.Path().string() + "/"}, dialogs, tools);
  window.setScreen(small);
  window.move(small->geometry().topLeft());
  EXPECT_LE(window.minimumSizeHint().width(), 1024);
  window.show();
  QElapsedTimer waited;
  waited.start();
  // The encoder path turning non-empty marks the start-up as run; the 20000 ms limit turns a stuck
  // start-up into a failed assertion instead of a hang.
  while (tools.Jbig2EncoderPath().empty() && waited.elapsed() < 20000) {
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(tools.Jbig2EncoderPath().empty()) << "the start-up has run";
  EXPECT_EQ(window.screen(), small);
  EXPECT_EQ(window.frameGeometry(), small->availableGeometry());
  for (const char* name : {"SpeedButton2", "SpeedButton1", "SpeedButton10", "Image1"}) {
    auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(control->isVisible()) << name;
    // The control's top-left mapped into window coordinates, with its size, gives the rectangle
    // that must lie within the window.
    const QRect place(control->mapTo(&window, QPoint(0, 0)), control->size());
    EXPECT_TRUE(window.rect().contains(place)) << name << " lies at x " << place.left() << " to "
                                               << place.right() << " of " << window.width();
  }
}

}  // namespace
}  // namespace pagefold
