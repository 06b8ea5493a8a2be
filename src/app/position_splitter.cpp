/*
 * Holds the wanted first-pane extent until the splitter is first visible, then applies it. Until
 * then Position returns the stored value, and afterwards it returns the real first size.
 */
#include "app/position_splitter.h"

#include <algorithm>

namespace pagefold::app {

PositionSplitter::PositionSplitter(Qt::Orientation orientation, int position, QWidget* parent)
    : QSplitter(orientation, parent), position_(position) {}

int PositionSplitter::Position() const {
  return laidOut_ ? sizes().value(0) : position_;
}

void PositionSplitter::SetPosition(int position) {
  position_ = position;
  if (laidOut_) {
    // For example, a horizontal splitter 800 wide with a 5-pixel handle and position 300 gets
    // sizes 300 and 495. A position beyond the total leaves the second pane 0.
    const int total = (orientation() == Qt::Horizontal ? width() : height()) - handleWidth();
    setSizes({position, std::max(0, total - position)});
  }
}

void PositionSplitter::showEvent(QShowEvent* event) {
  QSplitter::showEvent(event);
  ApplyWhenLaidOut();
}

void PositionSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  ApplyWhenLaidOut();
}

void PositionSplitter::ApplyWhenLaidOut() {
  // laidOut_ is set before SetPosition so that the call applies the sizes.
  if (!laidOut_ && isVisible()) {
    laidOut_ = true;
    SetPosition(position_);
  }
}

}  // namespace pagefold::app
