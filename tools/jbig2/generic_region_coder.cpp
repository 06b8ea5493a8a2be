#include "jbig2/generic_region_coder.h"

#include <cstdint>

namespace pagefold::jbig2 {
namespace {

// Pixel x of a row, white outside the bitmap.
inline std::uint32_t PixelAt(const std::uint8_t* row, std::int32_t x, std::int32_t width) {
  if (row == nullptr || x < 0 || x >= width) {
    return 0;
  }
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

}  // namespace

void GenericRegionCoder::Encode(MqEncoder& coder, const BilevelBitmap& bitmap) {
  const std::int32_t width = bitmap.Width();
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row0 = bitmap.Row(y).data();
    const std::uint8_t* row1 = y >= 1 ? bitmap.Row(y - 1).data() : nullptr;
    const std::uint8_t* row2 = y >= 2 ? bitmap.Row(y - 2).data() : nullptr;
    // Template 0 with the nominal adaptive pixels covers x-2..x+2 of row y-2, x-3..x+3 of row
    // y-1 and x-4..x-1 of row y; each window slides one pixel per step.
    std::uint32_t window2 = 0;
    std::uint32_t window1 = 0;
    std::uint32_t window0 = 0;
    for (std::int32_t i = -2; i <= 1; ++i) {
      window2 = (window2 << 1) | PixelAt(row2, i, width);
    }
    for (std::int32_t i = -3; i <= 2; ++i) {
      window1 = (window1 << 1) | PixelAt(row1, i, width);
    }
    for (std::int32_t x = 0; x < width; ++x) {
      window2 = ((window2 << 1) | PixelAt(row2, x + 2, width)) & 0x1F;
      window1 = ((window1 << 1) | PixelAt(row1, x + 3, width)) & 0x7F;
      const std::uint32_t context = (window2 << 11) | (window1 << 4) | window0;
      const std::uint32_t pixel = (row0[x >> 3] >> (7 - (x & 7))) & 1u;
      coder.Encode(contexts_[context], static_cast<int>(pixel));
      window0 = ((window0 << 1) | pixel) & 0xF;
    }
  }
}

}  // namespace pagefold::jbig2
