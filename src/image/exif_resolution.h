#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/bitmap.h"

namespace pagefold {

// The resolution recorded in the first image directory of an EXIF block (the payload of a
// JPEG APP1 segment after "Exif\0\0", a little TIFF file): XResolution, YResolution and
// ResolutionUnit. Nothing when neither axis records a usable value; an axis without one gets
// the default.
std::optional<Resolution> ExifResolution(std::span<const std::uint8_t> tiffBlock);

}  // namespace pagefold
