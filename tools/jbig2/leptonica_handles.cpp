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

}  // namespace pagefold::jbig2
