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

// Which TIFF layout a file has, for ordering recognition attempts.
enum class TiffOcrKind {
  Other = 0,    // missing file, other format, or another layout
  Bilevel = 1,  // TIFF, 1 bit x 1 sample
  Rgb24 = 2,    // TIFF, 8 bits x 3 samples
};
TiffOcrKind ClassifyTiffForOcr(const std::string& path);

}  // namespace pagefold
