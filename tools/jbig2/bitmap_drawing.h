#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace pagefold::jbig2 {

// ORs `bitmap` onto `canvas` with its top-left pixel at (x, y), clipped to the canvas.
void Draw(BilevelBitmap& canvas, const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y);

// Whether drawing `bitmap` at (x, y), clipped as Draw clips it, would put a black pixel where
// `canvas` is white.
bool DrawsOnWhite(const BilevelBitmap& canvas, const BilevelBitmap& bitmap, std::int32_t x,
                  std::int32_t y);

// The `width` x `height` pixels of `page` from (x, y); pixels outside the page are white.
BilevelBitmap Crop(const BilevelBitmap& page, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height);

// Whether `bitmap` has a black pixel in the `width` x `height` box at (x, y), clipped to it.
bool AnyBlackIn(const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height);

}  // namespace pagefold::jbig2
