#pragma once

#include <QIcon>
#include <QPixmap>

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

}  // namespace pagefold::app
