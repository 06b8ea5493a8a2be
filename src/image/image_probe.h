#pragma once

#include <string>

#include "image/image_info.h"
#include "image/image_source.h"

namespace pagefold {

// The parameters of image `index` of a file, validated for conversion. Raises Error with the
// message for the first check that fails. JPEG files are decoded in full, so a file whose
// compressed data is broken fails here rather than in the middle of a conversion.
ImageInfo ProbeImage(const std::string& path, int index);

// The file at `path` as a source of images for ProbeImage and decoding, once it is known to
// exist and be readable; raises "文件不存在!" + path or "文件无法读取!" + path otherwise. The
// file itself is opened by the first probe.
ImageSource OpenImageSource(const std::string& path);

// ProbeImage for image `index` of an opened source, with the checks that follow the file's own.
// A JPEG image decoded here is kept by the source for its next decoding.
ImageInfo ProbeImage(ImageSource& source, int index);

// The number of images in a readable image file (at least 1); raises
// "文件不是合法的图像文件!" + the reason + CR LF + path otherwise.
int CheckImageFile(const std::string& path);

}  // namespace pagefold
