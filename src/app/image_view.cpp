/*
 * Shows one QImage scaled by a zoom in percent, in a scroll area that turns its own bars on and
 * off. Every change of image, zoom or size goes through UpdateScrollBars, which asks NeedAt which
 * bars the scaled image needs and sets their ranges to the overflow. paintEvent draws at the bars'
 * positions, or centres the image where it fits. The fit methods compute a zoom from the room left
 * after any bars, and Ctrl with the wheel zooms by steps and emits the direction.
 */
#include "app/image_view.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace pagefold::app {
namespace {

// The angle of one notch of a common mouse wheel, in eighths of a degree.
constexpr double kWheelNotch = 120;

}  // namespace

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent) {
  // Both bars start off; UpdateScrollBars turns on only the ones the scaled image needs.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setBackgroundRole(QPalette::Dark);
  viewport()->setAutoFillBackground(true);
}

void ImageView::SetImage(QImage image) {
  image_ = std::move(image);
  UpdateScrollBars();
  viewport()->update();
}

void ImageView::Clear() {
  SetImage(QImage());
}

void ImageView::SetZoom(double zoom) {
  zoom_ = zoom;
  UpdateScrollBars();
  viewport()->update();
}

void ImageView::StepZoom(double steps) {
  if (steps > 0 && zoom_ < kLargestZoom) {
    // Each step multiplies the zoom by kZoomFactor and the result is clamped; a zoom already at
    // the limit is left unchanged. Fractional steps scale by a fractional power.
    SetZoom(std::min(zoom_ * std::pow(kZoomFactor, steps), kLargestZoom));
  } else if (steps < 0 && zoom_ > kSmallestZoom) {
    SetZoom(std::max(zoom_ * std::pow(kZoomFactor, steps), kSmallestZoom));
  }
}

void ImageView::FitPage() {
  if (!HasImage()) {
    return;
  }
  const QSize client = contentsRect().size();
  // The smaller ratio makes the whole page fit: a 2000 x 1000 image in an 800 x 600 view gives
  // min(0.4, 0.6) · 100 = 40.
  SetZoom(std::min(static_cast<double>(client.width()) / image_.width(),
                   static_cast<double>(client.height()) / image_.height()) *
          100);
}

void ImageView::FitWidth() {
  if (!HasImage()) {
    return;
  }
  // The first result may need a vertical scroll bar, which narrows the view: fit once more.
  SetZoom(static_cast<double>(contentsRect().width()) / image_.width() * 100);
  // For example, a 1000 x 2000 image in an 800 x 600 view first gets zoom 80. At that zoom it is
  // 1600 high, so a vertical bar appears; with a 16-pixel bar the room is 784 wide, which gives
  // 78.4.
  SetZoom(static_cast<double>(ViewportAt(zoom_).width()) / image_.width() * 100);
}

void ImageView::FitHeight() {
  if (!HasImage()) {
    return;
  }
  SetZoom(static_cast<double>(contentsRect().height()) / image_.height() * 100);
  SetZoom(static_cast<double>(ViewportAt(zoom_).height()) / image_.height() * 100);
}

ImageView::ScrollBarNeed ImageView::NeedAt(double zoom) const {
  ScrollBarNeed need;
  if (!HasImage()) {
    return need;
  }
  const double width = image_.width() * zoom / 100;
  const double height = image_.height() * zoom / 100;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const QSize client = contentsRect().size();
  // A fitted zoom may exceed the room by a rounding error of the division only.
  const auto exceeds = [](double extent, int room) { return extent - room > 1e-6; };
  // A bar on one side takes room from the other, which may then need its bar too.
  need.horizontal = exceeds(width, client.width());
  // The horizontal test is made twice: first against the full width, then again once a vertical
  // bar may have taken its room.
  need.vertical = exceeds(height, client.height() - (need.horizontal ? bar : 0));
  need.horizontal = exceeds(width, client.width() - (need.vertical ? bar : 0));
  return need;
}

QSize ImageView::ViewportAt(double zoom) const {
  const ScrollBarNeed need = NeedAt(zoom);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const QSize client = contentsRect().size();
  return {client.width() - (need.vertical ? bar : 0),
          client.height() - (need.horizontal ? bar : 0)};
}

void ImageView::UpdateScrollBars() {
  const ScrollBarNeed need = NeedAt(zoom_);
  setHorizontalScrollBarPolicy(need.horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(need.vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const QSize view = ViewportAt(zoom_);
  // Rounding up lets the bar reach the last, partly covered pixel column and row.
  const int width = HasImage() ? static_cast<int>(std::ceil(image_.width() * zoom_ / 100)) : 0;
  const int height = HasImage() ? static_cast<int>(std::ceil(image_.height() * zoom_ / 100)) : 0;
  // The range is how far the scaled image overflows the view, and 0 when it fits.
  horizontalScrollBar()->setRange(0, std::max(0, width - view.width()));
  horizontalScrollBar()->setPageStep(view.width());
  verticalScrollBar()->setRange(0, std::max(0, height - view.height()));
  verticalScrollBar()->setPageStep(view.height());
}

void ImageView::paintEvent(QPaintEvent*) {
  if (!HasImage()) {
    return;
  }
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double scale = zoom_ / 100;
  const QSizeF shown(image_.width() * scale, image_.height() * scale);
  // A picture smaller than the view sits in its middle.
  const double left = shown.width() < viewport()->width()
                          ? (viewport()->width() - shown.width()) / 2
                          : -horizontalScrollBar()->value();
  const double top = shown.height() < viewport()->height()
                         ? (viewport()->height() - shown.height()) / 2
                         : -verticalScrollBar()->value();
  painter.translate(left, top);
  painter.scale(scale, scale);
  painter.drawImage(QPointF(0, 0), image_);
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void ImageView::wheelEvent(QWheelEvent* event) {
  // Without Ctrl, or for a purely horizontal wheel, the scroll area scrolls as usual.
  if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  // A fine-grained wheel or a touchpad sends parts of a notch and zooms by the same part.
  const bool in = event->angleDelta().y() > 0;
  // A delta of 60 is half a notch and zooms by half a step; a negative delta zooms out.
  StepZoom(event->angleDelta().y() / kWheelNotch);
  event->accept();
  if (in) {
    emit ZoomedIn();
  } else {
    emit ZoomedOut();
  }
}

}  // namespace pagefold::app
