#include "jbig2/generic_region_coder.h"

#include <cstdint>

namespace pagefold::jbig2 {
namespace {

// Pixel x of a row, white outside the bitmap.
inline std::uint32_t PixelAt(const std::uint8_t* row, std::int32_t x, std::int32_t width) {
  if (row == nullptr || static_cast<std::uint32_t>(x) >= static_cast<std::uint32_t>(width)) {
    return 0;
  }
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

const std::uint8_t* RowOrNull(const BilevelBitmap& bitmap, std::int32_t y) {
  return y >= 0 && y < bitmap.Height() ? bitmap.Row(y).data() : nullptr;
}

}  // namespace

void GenericRegionCoder::Encode(MqEncoder& coder, const BilevelBitmap& bitmap) {
  const std::int32_t width = bitmap.Width();
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row0 = bitmap.Row(y).data();
    const std::uint8_t* row1 = RowOrNull(bitmap, y - 1);
    const std::uint8_t* row2 = RowOrNull(bitmap, y - 2);
    const std::uint8_t* adaptiveRows[4];
    for (int i = 0; i < 4; ++i) {
      adaptiveRows[i] = RowOrNull(bitmap, y + adaptive_[2 * i + 1]);
    }
    // The fixed pixels of template 0 are x-1..x+1 of row y-2, x-2..x+2 of row y-1 and x-4..x-1
    // of row y; each window slides one pixel per step. Any one-to-one numbering of the
    // neighbourhoods gives the same code, so the bits go where they are cheapest to put.
    std::uint32_t window2 = 0;
    std::uint32_t window1 = 0;
    std::uint32_t window0 = 0;
    for (std::int32_t i = -1; i <= 0; ++i) {
      window2 = (window2 << 1) | PixelAt(row2, i, width);
    }
    for (std::int32_t i = -2; i <= 1; ++i) {
      window1 = (window1 << 1) | PixelAt(row1, i, width);
    }
    for (std::int32_t x = 0; x < width; ++x) {
      window2 = ((window2 << 1) | PixelAt(row2, x + 1, width)) & 0x7;
      window1 = ((window1 << 1) | PixelAt(row1, x + 2, width)) & 0x1F;
      std::uint32_t context = (window2 << 13) | (window1 << 8) | (window0 << 4);
      for (int i = 0; i < 4; ++i) {
        context |= PixelAt(adaptiveRows[i], x + adaptive_[2 * i], width) << i;
      }
      const std::uint32_t pixel = (row0[x >> 3] >> (7 - (x & 7))) & 1u;
      coder.Encode(contexts_[context], static_cast<int>(pixel));
      window0 = ((window0 << 1) | pixel) & 0xF;
    }
  }
}

}  // namespace pagefold::jbig2
