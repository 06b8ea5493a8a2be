/*
 * Copies the black pixels of a 1 bpp leptonica image into a BilevelBitmap by ORing whole bytes, so
 * pixels already black stay black; a byte is split across two output bytes when x is not a
 * multiple of 8.
 */
#include "jbig2/leptonica_handles.h"

namespace pagefold::jbig2 {

void DrawPix(BilevelBitmap& bitmap, PIX* pix, std::int32_t x, std::int32_t y) {
  const l_uint32* data = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  const auto width = static_cast<std::int32_t>(pixGetWidth(pix));
  const auto height = static_cast<std::int32_t>(pixGetHeight(pix));
  const std::int32_t bytes = (width + 7) / 8;
  const std::int32_t shift = x & 7;
  const auto stride = static_cast<std::int32_t>(bitmap.Stride());
  for (std::int32_t row = 0; row < height; ++row) {
    const l_uint32* words = data + static_cast<std::ptrdiff_t>(row) * wpl;
    std::uint8_t* out = bitmap.Row(y + row).data();
    for (std::int32_t b = 0; b < bytes; ++b) {
      // The first pixel of a word is its top bit, whatever the machine's byte order.
      auto value = static_cast<std::uint8_t>(words[b / 4] >> (24 - 8 * (b % 4)));
      if (b == bytes - 1 && width % 8 != 0) {
        // This clears the padding bits past the width. For width 10: 0xFF00 >> 2 is 0x3FC0, which
        // becomes 0xC0 as a byte, keeping only the top two pixels.
        value &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
      }
      if (value == 0) {
        continue;
      }
      const std::int32_t at = (x >> 3) + b;
      out[at] |= static_cast<std::uint8_t>(value >> shift);
      // The low bits spill into the next byte. The stride check stops that write at the end of the
      // row.
      if (shift != 0 && at + 1 < stride) {
        out[at + 1] |= static_cast<std::uint8_t>(value << (8 - shift));
      }
    }
  }
}

}  // namespace pagefold::jbig2
