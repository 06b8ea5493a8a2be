#pragma once

#include <QString>

// File-dialog filters for the image types that the imaging layer reads.
namespace pagefold::app {

// "一般图像文件 (*.tif *.tiff ...)" followed by "所有文件 (*.*)".
QString GeneralImageFilter();

// The general filter followed by one entry per image format.
QString ImageFilterByFormat();

}  // namespace pagefold::app
