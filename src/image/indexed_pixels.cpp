/*
 * Builds a bitmap from rows of palette indexes. The constructor copies at most 256 palette entries
 * into colours_ and works out a grey level for each one. It then picks the bitmap kind from the
 * index width and the palette. SetRow fills one row by looking up each index in those tables.
 * Entries past the palette stay all-zero colours, so out-of-range indexes are drawn from zeroed
 * entries.
 */
#include "image/indexed_pixels.h"

#include <algorithm>

#include "image/convert.h"

namespace pagefold {

bool IsGreyPalette(const Palette& palette) {
  return std::all_of(palette.begin(), palette.end(),
                     [](const Colour& c) { return c.red == c.green && c.green == c.blue; });
}

IndexedBitmapBuilder::IndexedBitmapBuilder(std::int32_t width, std::int32_t height, int indexBits,
                                           const Palette& palette) {
  // A palette longer than 256 entries is cut to 256; byte indexes cannot reach further anyway.
  const std::size_t count = std::min<std::size_t>(palette.size(), colours_.size());
  std::copy_n(palette.begin(), count, colours_.begin());
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    const Colour& c = colours_[i];
    levels_[i] = static_cast<std::uint8_t>(GreyLevel(c.red, c.green, c.blue));
  }
  // Only 8-bit indexes are tested for a grey palette, so a 2- or 4-bit palette goes to RGB even
  // when every entry is grey.
  if (indexBits == 1) {
    bitmap_ = BilevelBitmap(width, height);
  } else if (indexBits == 8 && IsGreyPalette(palette)) {
    // An all-grey palette holds its level in any channel; the entries past it are black.
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      // Here the red channel replaces the weighted level. For a grey entry this is exact, with no
      // rounding from GreyLevel.
      levels_[i] = colours_[i].red;
    }
    bitmap_ = GreyBitmap(width, height);
  } else {
    bitmap_ = RgbBitmap(width, height);
  }
}

void IndexedBitmapBuilder::SetRow(std::int32_t y, std::span<const std::uint8_t> indexes) {
  if (auto* bilevel = std::get_if<BilevelBitmap>(&bitmap_)) {
    for (std::int32_t x = 0; x < bilevel->Width(); ++x) {
      // Example with the palette {white, black}: index 1 has level 0, which is below 128, so it is
      // black. With the palette {black, white}, index 0 is black.
      bilevel->SetBlack(x, y, levels_[indexes[x]] < 128);
    }
  } else if (auto* grey = std::get_if<GreyBitmap>(&bitmap_)) {
    auto out = grey->Row(y);
    for (std::int32_t x = 0; x < grey->Width(); ++x) {
      out[x] = levels_[indexes[x]];
    }
  } else {
    auto& rgb = std::get<RgbBitmap>(bitmap_);
    auto out = rgb.Row(y);
    for (std::int32_t x = 0; x < rgb.Width(); ++x) {
      const Colour& c = colours_[indexes[x]];
      // RGB rows hold three interleaved bytes per pixel, so pixel x starts at byte 3x.
      out[3 * x] = c.red;
      out[3 * x + 1] = c.green;
      out[3 * x + 2] = c.blue;
    }
  }
}

}  // namespace pagefold
