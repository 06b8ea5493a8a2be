#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "image/bitmap.h"

// Pixel helpers shared by the readers of our own: palettes, indexed rows, sample scaling.
namespace pagefold {

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
using Palette = std::vector<Colour>;

// True when every entry has equal red, green and blue.
bool IsGreyPalette(const Palette& palette);

// A sample in 0..maxValue (maxValue > 0) scaled to 0..255, rounding to nearest.
inline std::uint8_t WidenSample(std::uint64_t value, std::uint64_t maxValue) {
  return static_cast<std::uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

// Turns rows of palette indexes into the bitmap type that suits the palette: bilevel for 1-bit
// indexes (an entry is black when its grey level is below 128, so either palette order works),
// grey for 8-bit indexes into an all-grey palette, RGB otherwise. Indexes that the palette
// does not cover are black.
class IndexedBitmapBuilder {
 public:
  // Raises ImageLimitError when the size exceeds the limits.
  IndexedBitmapBuilder(std::int32_t width, std::int32_t height, int indexBits,
                       const Palette& palette);

  // One index per pixel; `indexes` holds at least the image width.
  void SetRow(std::int32_t y, std::span<const std::uint8_t> indexes);
  Bitmap Finish() && { return std::move(bitmap_); }

 private:
  std::array<Colour, 256> colours_{};
  std::array<std::uint8_t, 256> levels_{};  // grey level per index, for bilevel and grey output
  Bitmap bitmap_;
};

}  // namespace pagefold
