#include "app/button_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace pagefold::app {

QIcon MoveIcon(bool up, bool toEnd) {
  constexpr int kSize = 20;
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2a, 0x5d, 0xb0));
  // Drawn pointing up; flipped for down.
  if (!up) {
    painter.translate(0, kSize);
    painter.scale(1, -1);
  }
  const double tip = toEnd ? 6 : 3;
  painter.drawPolygon(QPolygonF({{10, tip}, {17, tip + 7}, {3, tip + 7}}));
  painter.drawRect(QRectF(7.5, tip + 7, 5, 17 - tip - 7 + 1));
  if (toEnd) {
    painter.drawRect(QRectF(3, 2, 14, 2.5));
  }
  return QIcon(pixmap);
}

QPixmap ProgramPicture(int height) {
  const double width = height * 0.8;
  QPixmap pixmap(static_cast<int>(width) + 1, height);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double fold = width * 0.28;
  QPainterPath page;
  page.moveTo(2, 2);
  page.lineTo(width - fold, 2);
  page.lineTo(width - 2, fold);
  page.lineTo(width - 2, height - 2);
  page.lineTo(2, height - 2);
  page.closeSubpath();
  painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
  painter.setBrush(Qt::white);
  painter.drawPath(page);
  painter.setBrush(QColor(0xdd, 0xdd, 0xdd));
  painter.drawPolygon(QPolygonF({{width - fold, 2}, {width - fold, fold}, {width - 2, fold}}));
  // Lines of text above the red label.
  painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 2));
  for (int line = 0; line < 4; ++line) {
    const double y = fold + 6 + line * height * 0.09;
    painter.drawLine(QPointF(8, y), QPointF(width - 10, y));
  }
  const QRectF label(4, height * 0.62, width - 8, height * 0.26);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xc6, 0x28, 0x28));
  painter.drawRoundedRect(label, 3, 3);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(static_cast<int>(label.height() * 0.7));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(label, Qt::AlignCenter, QStringLiteral("PDF"));
  return pixmap;
}

}  // namespace pagefold::app
