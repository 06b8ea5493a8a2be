/*
 * Picks the window font: the first of "宋体" and "SimSun" that the font database lists, else Noto
 * Serif CJK SC, at 13 pixels.
 */
#include "app/app_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace pagefold::app {

QFont SongFont() {
  const QStringList installed = QFontDatabase::families();
  QString family = QStringLiteral("Noto Serif CJK SC");
  // The order of the list decides: "宋体" wins over "SimSun" when both are installed.
  for (const QString& wanted : {QStringLiteral("宋体"), QStringLiteral("SimSun")}) {
    if (installed.contains(wanted)) {
      family = wanted;
      break;
    }
  }
  QFont font(family);
  font.setPixelSize(13);
  return font;
}

}  // namespace pagefold::app
