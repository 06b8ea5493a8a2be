#pragma once

#include "image/bitmap.h"

namespace pagefold {

// Widens any bitmap to 24-bit RGB (bilevel: black 0, white 255).
RgbBitmap ToRgb(const Bitmap& bitmap);

// The grey level used for thresholding: (21 R + 71 G + 8 B) / 100, truncated.
inline int GreyLevel(int red, int green, int blue) {
  return (21 * red + 71 * green + 8 * blue) / 100;
}

// Black where the grey level is below `threshold`, white otherwise; a bilevel bitmap is copied.
BilevelBitmap ThresholdToBilevel(const Bitmap& bitmap, int threshold = 128);
// The same, moving a bilevel bitmap instead of copying it.
BilevelBitmap ThresholdToBilevel(Bitmap&& bitmap, int threshold = 128);

}  // namespace pagefold
