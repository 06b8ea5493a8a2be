/*
 * Checks the installed desktop entry in two ways. First, the desktop-file-validate tool must
 * report no errors and no warnings. Second, the entry must contain the launcher keys, and the PNG
 * it names must match the icon the program draws for its window. The validator test skips itself
 * when the tool is absent instead of failing.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <string>

#include "app/button_icons.h"
#include "app_test_support.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

TEST(DesktopEntry, PassesTheFreedesktopValidator) {
  if (!testing::HaveProgram("desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  }
  const testing::CommandResult result =
      testing::RunCommand({"desktop-file-validate", PAGEFOLD_DESKTOP_FILE});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The exit code alone is not enough, so the output is also scanned; a zero exit that still
  // prints a warning fails here.
  EXPECT_EQ(result.output.find("error:"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("warning:"), std::string::npos) << result.output;
}

TEST(DesktopEntry, StartsTheProgramWithItsIcon) {
  const std::string entry = testing::ReadFileBytes(PAGEFOLD_DESKTOP_FILE);
  // Each key is searched together with its surrounding newlines, so it only counts as a whole
  // line; for example "Name=pagefoldx" would not match "\nName=pagefold\n".
  for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=pagefold\n",
                           "\nName[zh_CN]=Tarnwellpagefold转换器\n", "\nExec=pagefold\n",
                           "\nIcon=pagefold\n", "\nCategories=Office;Graphics;\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
  // The installed icon is the window's icon: a page with a red label, its corners transparent.
  const QImage icon(QStringLiteral(PAGEFOLD_ICON_PNG));
  ASSERT_FALSE(icon.isNull()) << PAGEFOLD_ICON_PNG;
  EXPECT_EQ(icon.size(), QSize(256, 256));
  // The rendered icon is converted to the file's pixel format first, so both sides are compared in
  // the same format.
  EXPECT_EQ(icon, app::ProgramIcon().pixmap(256, 256).toImage().convertToFormat(icon.format()));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  // This pixel lies inside the red label, so it must be strongly red with little green.
  const QColor label = icon.pixelColor(40, 165);
  EXPECT_GT(label.red(), 150);
  EXPECT_LT(label.green(), 80);
}

}  // namespace
}  // namespace pagefold
