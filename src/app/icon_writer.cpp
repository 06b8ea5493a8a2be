// Writes the program's icon as a PNG file for the desktop menus:
//   pagefold_icon OUTPUT.png SIZE
#include <QGuiApplication>
#include <QPixmap>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/button_icons.h"

int main(int argc, char** argv) {
  int size = 0;
  if (argc != 3 ||
      std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), size).ec != std::errc() ||
      size <= 0) {
    std::fprintf(stderr, "usage: pagefold_icon OUTPUT.png SIZE\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  if (!pagefold::app::ProgramIcon().pixmap(size, size).save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
