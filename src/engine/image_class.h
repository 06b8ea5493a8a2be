#pragma once

#include <string>

#include "image/image_info.h"

namespace pagefold {

// How a page is encoded into the PDF: JBIG2 or CCITT G4 for BlackWhite, JPEG 2000 or JPEG for
// the others.
enum class ImageClass { BlackWhite, Grey, Colour };

// The class of a page from its layout as the file stores it.
ImageClass ImageClassOf(const ImageInfo& info, bool bwAsColour);

std::string_view ImageClassName(ImageClass imageClass);

// The Chinese label of a pixel layout written into the conversion log; "未知" for layouts
// without a label of their own.
std::string DescribePixelFormat(const ImageInfo& info);

}  // namespace pagefold
