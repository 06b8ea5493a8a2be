#pragma once

#include <cstdint>
#include <string>

#include "image/bitmap.h"

namespace pagefold {

// WriteJp2 with the frame size, in pixels, above which the frame is encoded in tiles rather
// than as one; WriteJp2 itself tiles only frames too large to encode whole in modest memory.
void WriteJp2(const std::string& path, const Bitmap& bitmap, Resolution resolution, double rate,
              std::int64_t tiledAbovePixels);

}  // namespace pagefold
