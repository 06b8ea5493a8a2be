#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

// Pictures drawn in code, so that the program carries no image files.
namespace pagefold::app {

// An arrow pointing up or down; `toEnd` adds a bar at its tip (move to the top or bottom).
QIcon MoveIcon(bool up, bool toEnd);

// Adding to and removing from a list: a green plus and a red minus, of MoveIcon's size.
QIcon PlusIcon();
QIcon MinusIcon();

// "单个图像": a photograph. "批量转换": a folder of pictures. "退出": a door with an arrow.
QIcon SingleImageIcon();
QIcon FolderIcon();
QIcon ExitIcon();

// The picture at the right end of the option panel: a page turning into a PDF.
QPixmap ProgramPicture(int height);

// The program's icon: ProgramPicture centred in squares of 16 to 256 pixels.
QIcon ProgramIcon();

// ProgramPicture at up to `height` pixels, drawn smaller when the layout leaves less room and
// not at all when there is too little for it to be recognised.
class ProgramPictureBox : public QWidget {
 public:
  ProgramPictureBox(int height, QWidget* parent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int height_;
};

}  // namespace pagefold::app
