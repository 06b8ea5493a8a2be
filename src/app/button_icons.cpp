/*
 * Paints the button pictures and the program's picture with QPainter onto transparent pixmaps, so
 * no image files are needed. The list pictures are drawn on 20-pixel squares and the main buttons
 * on BlankPicture's 40-pixel square, all in fixed pixel coordinates; the photograph and folder
 * pictures share DrawPhoto. ProgramPicture scales instead with the height it is given and is 0.8
 * as wide, plus one pixel. ProgramIcon centres that picture in squares of each icon size, and
 * ProgramPictureBox repaints it at whatever height its widget currently allows.
 */
#include "app/button_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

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
    // Translating by the height and then scaling y by -1 maps each y to 20 - y, so the same points
    // as the upward arrow draw it pointing down.
    painter.translate(0, kSize);
    painter.scale(1, -1);
  }
  // With a bar, the tip moves down to y 6 to leave room for the bar from y 2 to 4.5; without one,
  // the tip is at y 3.
  const double tip = toEnd ? 6 : 3;
  painter.drawPolygon(QPolygonF({{10, tip}, {17, tip + 7}, {3, tip + 7}}));
  // The shaft always ends at y 18: for tip 3 it starts at 10 and is 8 high; for tip 6 it starts at
  // 13 and is 5 high.
  painter.drawRect(QRectF(7.5, tip + 7, 5, 17 - tip - 7 + 1));
  if (toEnd) {
    painter.drawRect(QRectF(3, 2, 14, 2.5));
  }
  return QIcon(pixmap);
}

namespace {

constexpr int kListButtonPicture = 20;

// A bar across the middle of a list button's picture, and with `upright` a second one standing.
QIcon BarsIcon(const QColor& colour, bool upright) {
  QPixmap pixmap(kListButtonPicture, kListButtonPicture);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour.darker(150), 1));
  painter.setBrush(colour);
  if (upright) {
    // A plus-shaped outline of twelve corners whose arms are 5 wide and span 2.5 to 17.5. The
    // half-pixel coordinates put the 1-pixel outline on pixel centres.
    painter.drawPolygon(QPolygonF({{7.5, 2.5},
                                   {12.5, 2.5},
                                   {12.5, 7.5},
                                   {17.5, 7.5},
                                   {17.5, 12.5},
                                   {12.5, 12.5},
                                   {12.5, 17.5},
                                   {7.5, 17.5},
                                   {7.5, 12.5},
                                   {2.5, 12.5},
                                   {2.5, 7.5},
                                   {7.5, 7.5}}));
  } else {
    // The minus is the plus's crossbar alone, so both pictures line up.
    painter.drawRect(QRectF(2.5, 7.5, 15, 5));
  }
  return QIcon(pixmap);
}

}  // namespace

QIcon PlusIcon() {
  return BarsIcon(QColor(0x2e, 0x9e, 0x3e), true);
}

QIcon MinusIcon() {
  return BarsIcon(QColor(0xc6, 0x28, 0x28), false);
}

namespace {

constexpr int kButtonPicture = 40;
constexpr double kPictureAspect = 0.8;  // width / height of ProgramPicture
constexpr int kSmallestPicture = 32;    // height below which the picture is left out

// Rounds down and adds one, so that a fractional width still fits: height 32 gives 25.6, so the
// pixmap is 26 wide; height 40 gives 33.
int PictureWidth(int height) {
  return static_cast<int>(height * kPictureAspect) + 1;
}

QPixmap BlankPicture() {
  QPixmap pixmap(kButtonPicture, kButtonPicture);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A framed landscape (hills and a sun) in `frame`.
void DrawPhoto(QPainter& painter, const QRectF& frame) {
  painter.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.5));
  painter.setBrush(QColor(0xcf, 0xe8, 0xfc));
  painter.drawRect(frame);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xf5, 0xb7, 0x00));
  // The sun and hills are placed in tenths of the frame width, so the same landscape fits the
  // 34-wide photograph and the 20-wide photos in the folder.
  const double unit = frame.width() / 10;
  painter.drawEllipse(QPointF(frame.left() + 7 * unit, frame.top() + 2.6 * unit), unit, unit);
  painter.setBrush(QColor(0x3c, 0x9a, 0x3c));
  // The hills' outer corners sit 0.8 inside the frame so that they stay within the frame's
  // 1.5-pixel outline.
  painter.drawPolygon(QPolygonF({{frame.left() + 0.8, frame.bottom() - 0.8},
                                 {frame.left() + 3.5 * unit, frame.top() + 3.5 * unit},
                                 {frame.left() + 6 * unit, frame.bottom() - 2 * unit},
                                 {frame.left() + 7.5 * unit, frame.top() + 5 * unit},
                                 {frame.right() - 0.8, frame.bottom() - 0.8}}));
}

}  // namespace

QIcon SingleImageIcon() {
  QPixmap pixmap = BlankPicture();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawPhoto(painter, QRectF(3, 7, 34, 26));
  return QIcon(pixmap);
}

QIcon FolderIcon() {
  QPixmap pixmap = BlankPicture();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor folder(0xe8, 0xb0, 0x3a);
  painter.setPen(QPen(folder.darker(140), 1.2));
  painter.setBrush(folder.darker(110));
  painter.drawPolygon(QPolygonF({{2, 8}, {14, 8}, {17, 11}, {38, 11}, {38, 36}, {2, 36}}));
  // Drawing the photos after the folder's back and before its front (drawn last) makes them look
  // as if they stand inside the folder, with their lower parts hidden.
  DrawPhoto(painter, QRectF(9, 4, 20, 15));
  DrawPhoto(painter, QRectF(14, 8, 20, 15));
  painter.setPen(QPen(folder.darker(140), 1.2));
  painter.setBrush(folder);
  painter.drawRect(QRectF(2, 17, 36, 19));
  return QIcon(pixmap);
}

QIcon ExitIcon() {
  QPixmap pixmap = BlankPicture();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
  painter.setBrush(QColor(0x9c, 0x6b, 0x3f));
  painter.drawRect(QRectF(5, 4, 18, 32));
  painter.setBrush(QColor(0xf0, 0xd0, 0x60));
  painter.drawEllipse(QPointF(19, 21), 1.6, 1.6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xc6, 0x28, 0x28));
  painter.drawRect(QRectF(20, 17.5, 10, 5));
  painter.drawPolygon(QPolygonF({{29, 11}, {38, 20}, {29, 29}}));
  return QIcon(pixmap);
}

QPixmap ProgramPicture(int height) {
  // The drawing uses the unrounded width (0.8 of the height), while the pixmap gets PictureWidth's
  // rounded-up width, which leaves at least part of a pixel spare on the right.
  const double width = height * kPictureAspect;
  QPixmap pixmap(PictureWidth(height), height);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The turned-down corner is 28 % of the width: height 40 gives width 32 and a fold of 8.96.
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
    // The text lines start 6 pixels below the fold and are spaced 9 % of the height apart, so at
    // height 40 they are 3.6 pixels apart.
    const double y = fold + 6 + line * height * 0.09;
    painter.drawLine(QPointF(8, y), QPointF(width - 10, y));
  }
  // The label covers 62 % to 88 % of the height, 4 pixels in from either side.
  const QRectF label(4, height * 0.62, width - 8, height * 0.26);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xc6, 0x28, 0x28));
  painter.drawRoundedRect(label, 3, 3);
  QFont font = painter.font();
  font.setBold(true);
  // The text is 70 % of the label's height: at height 40 the label is 10.4 high, so the text is 7
  // pixels.
  font.setPixelSize(static_cast<int>(label.height() * 0.7));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(label, Qt::AlignCenter, QStringLiteral("PDF"));
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap square(size, size);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    const QPixmap picture = ProgramPicture(size);
    // The picture is exactly as tall as the square and narrower than it, so it is centred only
    // horizontally.
    painter.drawPixmap((size - picture.width()) / 2, 0, picture);
    // Painting on the square ends here, before the square is added to the icon.
    painter.end();
    icon.addPixmap(square);
  }
  return icon;
}

ProgramPictureBox::ProgramPictureBox(int height, QWidget* parent)
    : QWidget(parent), height_(height) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ProgramPictureBox::sizeHint() const {
  return {PictureWidth(height_), height_};
}

QSize ProgramPictureBox::minimumSizeHint() const {
  // Zero lets the layout shrink the box to nothing; paintEvent then leaves the picture out instead
  // of squeezing it.
  return {0, 0};
}

void ProgramPictureBox::paintEvent(QPaintEvent*) {
  // The height is the smallest of the requested height, the widget's height, and the tallest
  // picture whose width fits. The -1 matches PictureWidth's +1: a widget 100 wide allows 99 / 0.8,
  // so 123.
  const int height =
      std::min({height_, this->height(), static_cast<int>((width() - 1) / kPictureAspect)});
  // Below 32 pixels the picture would be too small to recognise, so nothing is drawn.
  if (height < kSmallestPicture) {
    return;
  }
  QPainter painter(this);
  const QPixmap picture = ProgramPicture(height);
  painter.drawPixmap((width() - picture.width()) / 2, (this->height() - picture.height()) / 2,
                     picture);
}

}  // namespace pagefold::app
