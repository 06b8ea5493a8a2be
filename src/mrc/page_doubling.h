#pragma once

#include "image/bitmap.h"

namespace pagefold::mrc {

// The page at twice its width and height, each new pixel interpolated (bilinearly) between the
// four nearest pixels of the page, so that edges fall between them as the blur suggests.
RgbBitmap Doubled(const RgbBitmap& page);

}  // namespace pagefold::mrc
