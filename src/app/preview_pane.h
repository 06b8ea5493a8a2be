#pragma once

#include <QGroupBox>
#include <QImage>
#include <string>

#include "image/bitmap.h"

class QMenu;

namespace pagefold::app {

class ImageView;

// "100%", "35.5263157894737%", "12.5%": up to 15 significant digits, trailing zeros dropped.
QString ZoomText(double zoom);

// The decoded pixels as a QImage of the same layout (1-bit, 8-bit grey or 24-bit RGB).
QImage ToQImage(const Bitmap& bitmap);

// The preview of the multi-page TIFF tool: the frame RzGroupBox1, whose caption shows the zoom,
// around the image view `iv` with its menu PopupMenu1 of six zoom commands. The keys Ctrl++
// (also Ctrl+=) and Ctrl+- zoom by a factor, Ctrl+0 fits the page; they work while the focus is
// in the pane or in a widget that has added the pane's actions().
class PreviewPane : public QGroupBox {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent);

  ImageView* View() const { return view_; }
  QMenu* Menu() const { return menu_; }

  // Empty view, caption "-".
  void Clear();
  // Shows the first image of the file fitted into the view; raises "图像加载失败!" when it
  // cannot be decoded, leaving the view empty.
  void Load(const std::string& path);
  void ShowZoomCaption();

  void FitPage();
  void FitWidth();
  void FitHeight();
  void ZoomIn();   // by 5 percentage points while below 500
  void ZoomOut();  // by 5 percentage points while above 10
  void ActualSize();
  void StepZoomIn();   // by ImageView::kZoomFactor up to ImageView::kLargestZoom
  void StepZoomOut();  // by ImageView::kZoomFactor down to ImageView::kSmallestZoom

 private:
  ImageView* view_;
  QMenu* menu_;
};

}  // namespace pagefold::app
