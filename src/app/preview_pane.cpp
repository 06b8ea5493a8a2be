/*
 * Turns decoded bitmaps into QImages and wraps an ImageView in a group box whose title shows the
 * zoom. A context menu and keyboard shortcuts run the fit and zoom commands, and each command
 * updates the title. The menu's zoom steps are additive, while the shortcuts and the wheel
 * multiply.
 */
#include "app/preview_pane.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>
#include <cstring>
#include <optional>

#include "app/image_view.h"
#include "image/image_reader.h"
#include "util/error.h"

namespace pagefold::app {
namespace {

// The menu's "放大" and "缩小" add or subtract 5 points. "放大" acts only below 500 and "缩小" only above
// 10. For example, 498 becomes 503, and 500 stays 500.
constexpr double kZoomStep = 5;
constexpr double kLargestStepIn = 500;
constexpr double kSmallestStepOut = 10;

// Each row's Stride bytes are copied into the scan line, so the bitmap's rows must share QImage's
// MSB-first mono layout. Index 0 is white and index 1 is black.
QImage BilevelImage(const BilevelBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_Mono);
  // A set bit is black, as in the bitmap.
  image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.Row(y).data(), bitmap.Stride());
  }
  return image;
}

// The same row copy serves grey images at one byte per pixel and RGB images at three.
template <typename Pixels>
QImage ByteImage(const Pixels& bitmap, QImage::Format format) {
  QImage image(bitmap.Width(), bitmap.Height(), format);
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.Row(y).data(), bitmap.Stride());
  }
  return image;
}

}  // namespace

QString ZoomText(double zoom) {
  // 'g' with 15 digits drops trailing zeros, so 125 shows as "125%" and 97.65625 as "97.65625%".
  return QString::number(zoom, 'g', 15) + QLatin1Char('%');
}

// A bitmap that is neither bilevel nor grey is taken as RGB.
QImage ToQImage(const Bitmap& bitmap) {
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    return BilevelImage(*bilevel);
  }
  if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    return ByteImage(*grey, QImage::Format_Grayscale8);
  }
  return ByteImage(std::get<RgbBitmap>(bitmap), QImage::Format_RGB888);
}

PreviewPane::PreviewPane(QWidget* parent)
    : QGroupBox(QStringLiteral("-"), parent), view_(new ImageView(this)), menu_(new QMenu(this)) {
  setObjectName(QStringLiteral("RzGroupBox1"));
  view_->setObjectName(QStringLiteral("iv"));
  menu_->setObjectName(QStringLiteral("PopupMenu1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(view_);

  const std::pair<const char*, void (PreviewPane::*)()> commands[] = {
      {"适合页面", &PreviewPane::FitPage},   {"适合宽度", &PreviewPane::FitWidth},
      {"适合高度", &PreviewPane::FitHeight}, {"放大", &PreviewPane::ZoomIn},
      {"缩小", &PreviewPane::ZoomOut},       {"实际大小", &PreviewPane::ActualSize},
  };
  int number = 1;
  for (const auto& [caption, command] : commands) {
    QAction* item = menu_->addAction(QString::fromUtf8(caption));
    // The items are named N1 to N6 in menu order.
    item->setObjectName(QStringLiteral("N%1").arg(number++));
    connect(item, &QAction::triggered, this, command);
  }
  // Ctrl+= also zooms in, since "+" needs Shift on many keyboards. WidgetWithChildrenShortcut
  // fires these only while focus is inside the pane.
  const std::pair<QList<QKeySequence>, void (PreviewPane::*)()> keys[] = {
      {{Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal}, &PreviewPane::StepZoomIn},
      {{Qt::CTRL | Qt::Key_Minus}, &PreviewPane::StepZoomOut},
      {{Qt::CTRL | Qt::Key_0}, &PreviewPane::FitPage},
  };
  for (const auto& [sequences, command] : keys) {
    auto* key = new QAction(this);
    key->setShortcuts(sequences);
    key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QAction::triggered, this, command);
    addAction(key);
  }
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& where) { menu_->popup(view_->mapToGlobal(where)); });
  // Wheel zooms in the view update the title too.
  connect(view_, &ImageView::ZoomedIn, this, &PreviewPane::ShowZoomCaption);
  connect(view_, &ImageView::ZoomedOut, this, &PreviewPane::ShowZoomCaption);
}

void PreviewPane::Clear() {
  setTitle(QStringLiteral("-"));
  view_->Clear();
}

void PreviewPane::Load(const std::string& path) {
  // Clearing first leaves the pane empty with the title "-" if decoding fails and the Error is
  // thrown.
  Clear();
  const std::optional<DecodedImage> decoded = DecodeImage(path, 0);
  if (!decoded) {
    throw Error("图像加载失败!");
  }
  view_->SetImage(ToQImage(decoded->bitmap));
  FitPage();
}

void PreviewPane::ShowZoomCaption() {
  setTitle(ZoomText(view_->Zoom()));
}

void PreviewPane::FitPage() {
  view_->FitPage();
  ShowZoomCaption();
}

void PreviewPane::FitWidth() {
  view_->FitWidth();
  ShowZoomCaption();
}

void PreviewPane::FitHeight() {
  view_->FitHeight();
  ShowZoomCaption();
}

void PreviewPane::ZoomIn() {
  if (view_->Zoom() < kLargestStepIn) {
    view_->SetZoom(view_->Zoom() + kZoomStep);
  }
  ShowZoomCaption();
}

void PreviewPane::ZoomOut() {
  if (view_->Zoom() > kSmallestStepOut) {
    view_->SetZoom(view_->Zoom() - kZoomStep);
  }
  ShowZoomCaption();
}

void PreviewPane::ActualSize() {
  view_->SetZoom(100);
  ShowZoomCaption();
}

// This multiplies by kZoomFactor, so 100 becomes 125, while "放大" from the menu would give 105.
void PreviewPane::StepZoomIn() {
  view_->StepZoom(1);
  ShowZoomCaption();
}

void PreviewPane::StepZoomOut() {
  view_->StepZoom(-1);
  ShowZoomCaption();
}

}  // namespace pagefold::app
