#pragma once

#include <array>
#include <cstdint>

#include "image/bitmap.h"
#include "image/byte_source.h"
#include "image/indexed_pixels.h"

// The device-independent bitmap: the info header, colour table and pixel rows that form the
// body of a BMP file and the images of an icon or cursor.
namespace pagefold {

enum class DibCompression { None, Rle8, Rle4, Bitfields };

// Where a DIB lives. An icon image stores its XOR image and AND mask one above the other, so
// its header gives twice the image height; icon images are always bottom-up.
enum class DibContainer { BmpFile, Icon };

struct DibHeader {
  std::uint32_t headerBytes = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // of the image itself, always positive
  bool topDown = false;
  int bitCount = 0;
  DibCompression compression = DibCompression::None;
  // Red, green, blue and alpha masks of 16- and 32-bit pixels; alpha 0 means opaque.
  std::array<std::uint32_t, 4> masks{};
  std::uint32_t paletteEntries = 0;
  std::uint32_t paletteEntryBytes = 4;  // 3 in the OS/2 1.x core header
  std::int32_t dpiX = 96;
  std::int32_t dpiY = 96;
};

// Reads the info header from the source's position, with the bit masks that a 40-byte header
// keeps after itself, and leaves the source at the colour table. Checks every field, and the
// image size against the limits, before anything is allocated; raises ImageReadError (or
// ImageLimitError).
DibHeader ReadDibHeader(ByteSource& source, DibContainer container);

// Bits per sample and samples per pixel as the DIB stores them: 1, 2, 4 or 8 bits x 1 sample
// for palettes, 8 x 3 for 16- and 24-bit pixels, 8 x 4 for 32-bit pixels.
struct DibLayout {
  std::int32_t bitsPerSample = 0;
  std::int32_t samplesPerPixel = 0;
};
DibLayout LayoutOf(const DibHeader& header);

// Bytes of one uncompressed row, padded to four bytes.
std::uint64_t DibRowBytes(const DibHeader& header);

// The colour table, read from the source's position.
Palette ReadDibPalette(ByteSource& source, const DibHeader& header);

// Decodes the pixel rows that start at the source's position. 32-bit pixels without bit masks
// carry alpha in their fourth byte only where the container says so (icons); BMP files leave
// that byte unused.
Bitmap DecodeDibPixels(ByteSource& source, const DibHeader& header, const Palette& palette,
                       bool alphaIn32BitPixels);

}  // namespace pagefold
