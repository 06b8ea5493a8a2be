#pragma once

#include <QAbstractScrollArea>
#include <QImage>

namespace pagefold::app {

// Shows one image at a zoom (a percentage: 100 is one image pixel per screen pixel), drawn with
// bilinear filtering, with scroll bars when the zoomed image is larger than the view. The mouse
// wheel scrolls; with Ctrl held it zooms in and out.
class ImageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent);

  void SetImage(QImage image);
  void Clear();
  bool HasImage() const { return !image_.isNull(); }
  const QImage& Image() const { return image_; }

  // The bounds of the stepped zoom and the factor of one step.
  static constexpr double kSmallestZoom = 5;
  static constexpr double kLargestZoom = 1600;
  static constexpr double kZoomFactor = 1.25;

  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // Multiplies the zoom by kZoomFactor to the power `steps` (negative: zooms out), stopping at
  // the bounds. A zoom already beyond a bound, as a fitted huge image may have, is not pulled
  // back: the step toward that bound changes nothing.
  void StepZoom(double steps);

  // These three change nothing while no image is shown.
  void FitPage();
  void FitWidth();
  void FitHeight();

 signals:
  // Raised after the user has zoomed the view with the mouse.
  void ZoomedIn();
  void ZoomedOut();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct ScrollBarNeed {
    bool horizontal = false;
    bool vertical = false;
  };
  // Which scroll bars the image needs at `zoom` within the view's frame.
  ScrollBarNeed NeedAt(double zoom) const;
  QSize ViewportAt(double zoom) const;
  void UpdateScrollBars();

  QImage image_;
  double zoom_ = 100;
};

}  // namespace pagefold::app
