/*
 * Sizes and allocates the three bitmap kinds, and reads width or height from whichever kind a
 * Bitmap holds. Each constructor runs its size through CheckedBitmapBytes while building the
 * buffer's vector, so an oversized request throws before any allocation.
 */
#include "image/bitmap.h"

#include <string>

#include "image/image_errors.h"
#include "image/image_limits.h"

namespace pagefold {

// Non-positive sizes are a read error, while sizes past the limits are a limit error. The
// dimension tests come before the product because || stops at the first true one, so width *
// height is formed only for sides within kMaxImageDimension.
std::size_t CheckedBitmapBytes(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) {
    throw ImageReadError("image size " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (width > kMaxImageDimension || height > kMaxImageDimension ||
      width * height > kMaxImagePixels) {
    throw ImageLimitError("image too large: " + std::to_string(width) + "x" +
                          std::to_string(height));
  }
  // Rounds bits up to whole bytes, e.g. width 10 at 1 bit gives (10 + 7) / 8 = 2 bytes, and width
  // 5 at 24 bits gives 15.
  const std::int64_t rowBytes = (width * bitsPerPixel + 7) / 8;
  const std::int64_t bytes = rowBytes * height;
  if (bytes > kMaxBitmapBytes) {
    throw ImageLimitError("image needs too much memory: " + std::to_string(bytes) + " bytes");
  }
  return static_cast<std::size_t>(bytes);
}

BilevelBitmap::BilevelBitmap(std::int32_t width, std::int32_t height)
    : width_(width),
      height_(height),
      stride_((static_cast<std::size_t>(width) + 7) / 8),
      bits_(CheckedBitmapBytes(width, height, 1), 0) {}

GreyBitmap::GreyBitmap(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), pixels_(CheckedBitmapBytes(width, height, 8), 0) {}

RgbBitmap::RgbBitmap(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), pixels_(CheckedBitmapBytes(width, height, 24), 0) {}

std::int32_t WidthOf(const Bitmap& bitmap) {
  return std::visit([](const auto& b) { return b.Width(); }, bitmap);
}

std::int32_t HeightOf(const Bitmap& bitmap) {
  return std::visit([](const auto& b) { return b.Height(); }, bitmap);
}

}  // namespace pagefold
