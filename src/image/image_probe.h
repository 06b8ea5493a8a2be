#pragma once

#include <string>

#include "image/image_info.h"

namespace pagefold {

// The parameters of image `index` of a file, validated for conversion. Raises Error with the
// message for the first check that fails. JPEG files are decoded in full, so a file whose
// compressed data is broken fails here rather than in the middle of a conversion.
ImageInfo ProbeImage(const std::string& path, int index);

// The number of images in a readable image file (at least 1); raises
// "文件不是合法的图像文件!" + the reason + CR LF + path otherwise.
int CheckImageFile(const std::string& path);

}  // namespace pagefold
