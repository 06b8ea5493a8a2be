#pragma once

#include <cstdint>

#include "image/image_format.h"

namespace pagefold {

// What the imaging layer reports for one image of a file. The layout (bits and samples)
// describes the file as stored, not any bitmap decoded from it: a bilevel image is 1 x 1, a
// 16-colour palette 4 x 1, grey or 256-colour palette 8 x 1, RGB 8 x 3, RGBA or CMYK 8 x 4.
struct ImageInfo {
  ImageFormat Format = ImageFormat::Unknown;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t DpiX = 96;  // 96 when the file records none
  std::int32_t DpiY = 96;
  std::int32_t BitsPerSample = 0;
  std::int32_t SamplesPerPixel = 0;
  std::int32_t ImageCount = 1;  // pages of a TIFF, frames of a GIF; 1 for single-image formats
  std::int32_t ImageIndex = 0;
};

}  // namespace pagefold
