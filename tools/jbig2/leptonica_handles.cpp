#include "jbig2/leptonica_handles.h"

#include <cstring>
#include <new>

namespace pagefold::jbig2 {

PixPtr PixFromBitmap(const BilevelBitmap& bitmap) {
  PixPtr pix(pixCreate(bitmap.Width(), bitmap.Height(), 1));
  if (!pix) {
    throw std::bad_alloc();
  }
  auto* data = reinterpret_cast<std::uint8_t*>(pixGetData(pix.get()));
  const std::size_t pixStride = static_cast<std::size_t>(pixGetWpl(pix.get())) * 4;
  const std::size_t usedBytes = (static_cast<std::size_t>(bitmap.Width()) + 7) / 8;
  const int tailBits = bitmap.Width() % 8;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = data + static_cast<std::size_t>(y) * pixStride;
    std::memcpy(row, bitmap.Row(y).data(), usedBytes);
    // Leptonica reads whole words, so the bits past the width must be white.
    if (tailBits != 0) {
      row[usedBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> tailBits);
    }
  }
  // Leptonica keeps pixels in native 32-bit words with the first pixel in the top bit; rows
  // copied as bytes are in that order only on big-endian machines.
  pixEndianByteSwap(pix.get());
  return pix;
}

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
        value &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
      }
      if (value == 0) {
        continue;
      }
      const std::int32_t at = (x >> 3) + b;
      out[at] |= static_cast<std::uint8_t>(value >> shift);
      if (shift != 0 && at + 1 < stride) {
        out[at + 1] |= static_cast<std::uint8_t>(value << (8 - shift));
      }
    }
  }
}

}  // namespace pagefold::jbig2
