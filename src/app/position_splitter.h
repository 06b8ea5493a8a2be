#pragma once

#include <QSplitter>

namespace pagefold::app {

// A splitter between two panes whose position is the extent of the first pane. A position set
// before the splitter has been laid out (on a page that has not been shown yet) is kept and
// applied once it has its real size.
class PositionSplitter : public QSplitter {
  Q_OBJECT

 public:
  PositionSplitter(Qt::Orientation orientation, int position, QWidget* parent);

  int Position() const;
  void SetPosition(int position);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ApplyWhenLaidOut();

  int position_;
  bool laidOut_ = false;
};

}  // namespace pagefold::app
