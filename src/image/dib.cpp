/*
 * Decodes device-independent bitmaps for BMP files and icons. ReadDibHeader parses any of the
 * known info header sizes into a DibHeader, with container deciding how height is read.
 * ReadDibPalette must then be called with the source at the colour table. DecodeDibPixels is
 * called with the source at the pixels and dispatches on compression and depth. The depths are
 * indexed 1/2/4/8-bit, BGR 24-bit, mask-based 16/32-bit, and RLE8/RLE4. Every decoder returns
 * top-down rows, using OutputRow or the RLE row order to flip bottom-up storage.
 */
#include "image/dib.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "image/alpha_over_white.h"
#include "image/image_errors.h"
#include "image/recorded_dpi.h"

namespace pagefold {
namespace {

// Info header sizes: the OS/2 1.x core header, the OS/2 2.x header (full or cut short to 16
// bytes) and the Windows headers BITMAPINFOHEADER, the two with bit masks, V4 and V5.
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kOs2ShortHeaderBytes = 16;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kRgbMaskHeaderBytes = 52;
constexpr std::uint32_t kRgbaMaskHeaderBytes = 56;
constexpr std::uint32_t kOs2HeaderBytes = 64;
constexpr std::uint32_t kV4HeaderBytes = 108;
constexpr std::uint32_t kV5HeaderBytes = 124;

// biCompression values.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;  // Huffman 1D in OS/2 2.x headers
constexpr std::uint32_t kBiJpeg = 4;       // RLE24 in OS/2 2.x headers
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// The header's byte count drives how many bytes ReadDibHeader skips, so any other size is
// rejected.
bool IsKnownHeaderSize(std::uint32_t size) {
  switch (size) {
    case kCoreHeaderBytes:
    case kOs2ShortHeaderBytes:
    case kInfoHeaderBytes:
    case kRgbMaskHeaderBytes:
    case kRgbaMaskHeaderBytes:
    case kOs2HeaderBytes:
    case kV4HeaderBytes:
    case kV5HeaderBytes:
      return true;
    default:
      return false;
  }
}

bool IsPaletteDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// OS/2 headers use codes 3 and 4 for other codings, which therefore fall through to the
// unsupported error. A valid code paired with a wrong depth, such as RLE8 at 4 bits, is also
// rejected.
DibCompression CompressionOf(std::uint32_t code, int bits, bool os2) {
  if (code == kBiRgb && (IsPaletteDepth(bits) || bits == 16 || bits == 24 || bits == 32)) {
    return DibCompression::None;
  }
  if (code == kBiRle8 && bits == 8) {
    return DibCompression::Rle8;
  }
  if (code == kBiRle4 && bits == 4) {
    return DibCompression::Rle4;
  }
  if (!os2 && (code == kBiBitfields || code == kBiAlphaBitfields) && (bits == 16 || bits == 32)) {
    return DibCompression::Bitfields;
  }
  if (!os2 && (code == kBiJpeg || code == kBiPng)) {
    throw ImageReadError("BMP with embedded JPEG or PNG data is not supported");
  }
  throw ImageReadError("unsupported BMP coding: compression " + std::to_string(code) + ", " +
                       std::to_string(bits) + " bits");
}

// Uncompressed 16- and 32-bit pixels are decoded with these masks. For example, 0x7C00 takes bits
// 10 to 14 as red.
void SetDefaultMasks(DibHeader& header) {
  if (header.bitCount == 16) {
    header.masks = {0x7C00, 0x03E0, 0x001F, 0};  // 5-5-5, top bit unused
  } else if (header.bitCount == 32) {
    header.masks = {0xFF0000, 0xFF00, 0xFF, 0};
  }
}

// Only 16-bit pixels can have a mask too wide; any 32-bit mask fits.
void CheckMasks(const DibHeader& header) {
  for (const std::uint32_t mask : header.masks) {
    if (header.bitCount == 16 && mask > 0xFFFF) {
      throw ImageReadError("BMP bit mask wider than the pixel");
    }
  }
}

// One colour channel of a 16- or 32-bit pixel, described by its mask.
class MaskChannel {
 public:
  // shift_ is the lowest set bit and max_ the mask brought down to bit 0. For example, 0x03E0
  // gives shift 5 and max 31, so the channel's value is passed to WidenSample with maximum 31. A
  // zero mask gives 0 for every pixel.
  explicit MaskChannel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}

  bool Present() const { return mask_ != 0; }
  std::uint8_t Of(std::uint32_t pixel) const {
    return max_ == 0 ? 0 : WidenSample((pixel & mask_) >> shift_, max_);
  }

 private:
  std::uint32_t mask_;
  int shift_;
  std::uint32_t max_;
};

// Resolution is stored as pixels per metre; dpi = ppm / 100 * 2.54, computed in that order so
// that a value written from a whole dpi reads back as the same dpi.
std::int32_t DpiOfPixelsPerMetre(std::int32_t pixelsPerMetre) {
  // For example, 3780 pixels per metre gives 37.8 * 2.54 = 96.012 before RecordedDpi.
  return RecordedDpi(pixelsPerMetre / 100.0 * kCentimetresPerInch);
}

std::int32_t OutputRow(const DibHeader& header, std::int32_t storedRow) {
  // Bottom-up storage puts stored row 0 last. With height 4, stored row 0 becomes output row 3.
  return header.topDown ? storedRow : header.height - 1 - storedRow;
}

void CheckPixelBytes(const ByteSource& source, const DibHeader& header) {
  // Called before any output bitmap is built, so a truncated file fails without allocating the
  // image.
  if (DibRowBytes(header) * static_cast<std::uint64_t>(header.height) > source.Remaining()) {
    throw ImageReadError("BMP pixel data truncated");
  }
}

Bitmap DecodeIndexedRows(ByteSource& source, const DibHeader& header, const Palette& palette) {
  CheckPixelBytes(source, header);
  IndexedBitmapBuilder builder(header.width, header.height, header.bitCount, palette);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(DibRowBytes(header)));
  std::vector<std::uint8_t> indexes(static_cast<std::size_t>(header.width));
  const int bits = header.bitCount;
  const int perByte = 8 / bits;
  const auto valueMask = static_cast<std::uint8_t>((1 << bits) - 1);
  for (std::int32_t r = 0; r < header.height; ++r) {
    source.Read(row);
    for (std::int32_t x = 0; x < header.width; ++x) {
      // Pixels are packed from the high bits. At 4 bits, x = 3 gives shift 8 - 4 * 2 = 0, the low
      // nibble of byte 1. At 1 bit, x = 0 gives shift 7.
      const int shift = 8 - bits * (x % perByte + 1);
      indexes[x] = static_cast<std::uint8_t>((row[x / perByte] >> shift) & valueMask);
    }
    builder.SetRow(OutputRow(header, r), indexes);
  }
  return std::move(builder).Finish();
}

Bitmap DecodeBgrRows(ByteSource& source, const DibHeader& header) {
  CheckPixelBytes(source, header);
  RgbBitmap rgb(header.width, header.height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(DibRowBytes(header)));
  for (std::int32_t r = 0; r < header.height; ++r) {
    source.Read(row);
    auto out = rgb.Row(OutputRow(header, r));
    for (std::int32_t x = 0; x < header.width; ++x) {
      // Stored order is blue, green, red, so the first and third bytes swap places.
      out[3 * x] = row[3 * x + 2];
      out[3 * x + 1] = row[3 * x + 1];
      out[3 * x + 2] = row[3 * x];
    }
  }
  return rgb;
}

Bitmap DecodeMaskedRows(ByteSource& source, const DibHeader& header, bool alphaIn32BitPixels) {
  CheckPixelBytes(source, header);
  // When the caller asks, the top byte of an uncompressed 32-bit pixel is read as alpha. Bit-field
  // pixels use their own fourth mask instead.
  const bool implicitAlpha =
      alphaIn32BitPixels && header.compression == DibCompression::None && header.bitCount == 32;
  const MaskChannel red(header.masks[0]);
  const MaskChannel green(header.masks[1]);
  const MaskChannel blue(header.masks[2]);
  const MaskChannel alpha(implicitAlpha ? 0xFF000000u : header.masks[3]);
  RgbBitmap rgb(header.width, header.height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(DibRowBytes(header)));
  const int pixelBytes = header.bitCount / 8;
  for (std::int32_t r = 0; r < header.height; ++r) {
    source.Read(row);
    auto out = rgb.Row(OutputRow(header, r));
    for (std::int32_t x = 0; x < header.width; ++x) {
      const std::uint8_t* at = row.data() + static_cast<std::ptrdiff_t>(x) * pixelBytes;
      // Pixels are little-endian: two bytes for 16-bit pixels, four for 32-bit.
      std::uint32_t pixel = at[0] | (at[1] << 8);
      if (pixelBytes == 4) {
        pixel |=
            (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
      }
      // Without an alpha channel, a is 255 and OverWhite returns the sample unchanged: (v * 255 +
      // 0 + 127) / 255 = v. Alpha 0 gives white, 255.
      const std::uint8_t a = alpha.Present() ? alpha.Of(pixel) : 255;
      out[3 * x] = OverWhite(red.Of(pixel), a);
      out[3 * x + 1] = OverWhite(green.Of(pixel), a);
      out[3 * x + 2] = OverWhite(blue.Of(pixel), a);
    }
  }
  return rgb;
}

// Run-length coded rows, bottom-up: a pair (count > 0, value) repeats the value; (0, 0) ends a
// row, (0, 1) ends the bitmap, (0, 2, dx, dy) moves the position, (0, n >= 3) is followed by n
// literal pixels padded to a 16-bit boundary. In RLE4 a value holds two pixels that alternate.
// Pixels beyond the row are dropped; pixels never written keep index 0. Rows go to the bitmap
// as they are finished, so a small file that claims a large image needs no second buffer.
class RleDecoder {
 public:
  RleDecoder(ByteSource& source, const DibHeader& header, IndexedBitmapBuilder& builder)
      : source_(source),
        builder_(builder),
        height_(header.height),
        fourBit_(header.compression == DibCompression::Rle4),
        row_(static_cast<std::size_t>(header.width), 0) {}

  void Decode() {
    // Runs until every row is handed over or an end-of-bitmap code appears. A file ending earlier
    // makes U8 throw.
    while (y_ < height_) {
      const std::uint8_t count = source_.U8();
      const std::uint8_t value = source_.U8();
      if (count > 0) {
        for (int i = 0; i < count; ++i) {
          // For example, count 5 with value 0x12 gives indexes 1, 2, 1, 2, 1.
          Put(fourBit_ ? Nibble(value, i) : value);
        }
      } else if (value == 0) {
        MoveToRow(y_ + 1);
        x_ = 0;
      } else if (value == 1) {
        // The rows not yet handed over are still sent, all index 0, by MoveToRow(height_) after
        // the loop.
        break;
      } else if (value == 2) {
        // A delta moves right by the first byte and up by the second. x_ keeps its column across
        // the rows skipped.
        x_ += source_.U8();
        MoveToRow(y_ + source_.U8());
      } else {
        // Only values 3 and above reach here, since 0, 1 and 2 are escape codes.
        Literal(value);
      }
    }
    MoveToRow(height_);
  }

 private:
  static std::uint8_t Nibble(std::uint8_t value, int i) {
    return static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F);
  }

  void Literal(int count) {
    // Literal data is padded to an even byte count. For example, 5 four-bit pixels take 3 bytes
    // plus one pad byte, and 3 eight-bit pixels take one pad byte.
    const int bytes = fourBit_ ? (count + 1) / 2 : count;
    std::uint8_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (!fourBit_ || i % 2 == 0) {
        value = source_.U8();
      }
      Put(fourBit_ ? Nibble(value, i) : value);
    }
    if (bytes % 2 != 0) {
      source_.U8();
    }
  }

  void Put(std::uint8_t index) {
    // A column past the width is dropped, but x_ still advances, so later pixels in the same row
    // are dropped too.
    if (x_ < static_cast<std::int64_t>(row_.size())) {
      row_[static_cast<std::size_t>(x_)] = index;
    }
    ++x_;
  }

  // Hands the current row and any skipped rows (all index 0) to the bitmap.
  void MoveToRow(std::int64_t target) {
    // Row y_ counts up from the bottom, so it lands at height - 1 - y_. Run-length files stored
    // top-down are rejected in ReadDibHeader. The buffer is zeroed after each row, so the rows
    // skipped by a delta arrive as index 0.
    while (y_ < target && y_ < height_) {
      builder_.SetRow(static_cast<std::int32_t>(height_ - 1 - y_), row_);
      std::fill(row_.begin(), row_.end(), 0);
      ++y_;
    }
    // A target beyond the height still sets y_, which ends the Decode loop.
    y_ = target;
  }

  ByteSource& source_;
  IndexedBitmapBuilder& builder_;
  std::int64_t height_;
  bool fourBit_;
  std::vector<std::uint8_t> row_;
  // 64-bit counters, so repeated deltas and long runs keep counting past the 32-bit size fields.
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;
};

Bitmap DecodeRleRows(ByteSource& source, const DibHeader& header, const Palette& palette) {
  IndexedBitmapBuilder builder(header.width, header.height, header.bitCount, palette);
  RleDecoder(source, header, builder).Decode();
  return std::move(builder).Finish();
}

}  // namespace

// Fields are read in file order. A core header stores width and height as unsigned 16-bit values,
// and the other headers store them as signed 32-bit values. The header stops after the bit count
// when it has only 16 bytes.
DibHeader ReadDibHeader(ByteSource& source, DibContainer container) {
  DibHeader header;
  header.headerBytes = source.U32Le();
  if (!IsKnownHeaderSize(header.headerBytes)) {
    throw ImageReadError("unknown BMP header size " + std::to_string(header.headerBytes));
  }
  const bool os2 =
      header.headerBytes == kOs2ShortHeaderBytes || header.headerBytes == kOs2HeaderBytes;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colours = 0;
  if (header.headerBytes == kCoreHeaderBytes) {
    width = source.U16Le();
    height = source.U16Le();
    planes = source.U16Le();
    header.bitCount = source.U16Le();
    header.paletteEntryBytes = 3;
  } else {
    width = source.I32Le();
    height = source.I32Le();
    planes = source.U16Le();
    header.bitCount = source.U16Le();
    if (header.headerBytes >= kInfoHeaderBytes) {
      compression = source.U32Le();
      source.U32Le();  // image size: a hint only, often 0
      header.dpiX = DpiOfPixelsPerMetre(source.I32Le());
      header.dpiY = DpiOfPixelsPerMetre(source.I32Le());
      colours = source.U32Le();
      source.U32Le();  // important colours
    }
  }
  if (planes != 1) {
    throw ImageReadError("BMP plane count " + std::to_string(planes));
  }
  header.compression = CompressionOf(compression, header.bitCount, os2);

  // Masks live inside the larger Windows headers, or after a 40-byte header.
  const bool masksInHeader = !os2 && header.headerBytes >= kRgbMaskHeaderBytes;
  const std::uint32_t maskCount =
      masksInHeader ? (header.headerBytes >= kRgbaMaskHeaderBytes ? 4 : 3) : 0;
  for (std::uint32_t i = 0; i < maskCount; ++i) {
    header.masks[i] = source.U32Le();
  }
  // The size field counts itself. A 124-byte V5 header consumes 40 + 4 * 4 = 56 bytes and skips
  // 68. A 64-byte OS/2 header reads no masks, consumes 40 and skips 24.
  const std::uint32_t consumed =
      header.headerBytes == kCoreHeaderBytes
          ? kCoreHeaderBytes
          : (header.headerBytes >= kInfoHeaderBytes ? kInfoHeaderBytes : kOs2ShortHeaderBytes) +
                4 * maskCount;
  source.Skip(header.headerBytes - consumed);  // colour space, gamma, intent, OS/2 extras
  if (header.compression == DibCompression::Bitfields && !masksInHeader) {
    // After a 40-byte header, bit-field masks follow the header: three, or four for the alpha
    // variant.
    const std::uint32_t trailing = compression == kBiAlphaBitfields ? 4 : 3;
    for (std::uint32_t i = 0; i < trailing; ++i) {
      header.masks[i] = source.U32Le();
    }
  }
  if (header.compression == DibCompression::Bitfields) {
    CheckMasks(header);
  } else {
    SetDefaultMasks(header);
  }

  // Only a BMP file marks top-down rows with a negative height. An icon's stored height covers the
  // image and its mask, so it is halved. A negative icon height is left negative, then rejected
  // below.
  if (height < 0 && container == DibContainer::BmpFile) {
    header.topDown = true;
    height = -height;
  } else if (container == DibContainer::Icon) {
    height /= 2;
  }
  if (width <= 0 || height <= 0) {
    throw ImageReadError("BMP size " + std::to_string(width) + "x" + std::to_string(height));
  }
  // Called for its check only, so the casts to 32 bits below see sizes within the image limits.
  CheckedBitmapBytes(width, height, header.bitCount);
  header.width = static_cast<std::int32_t>(width);
  header.height = static_cast<std::int32_t>(height);
  if (header.topDown && header.compression != DibCompression::None &&
      header.compression != DibCompression::Bitfields) {
    throw ImageReadError("run-length coded BMP stored top-down");
  }

  // An 8-bit image allows 256 entries. Direct-colour depths give 0, so their table size goes
  // unchecked here.
  const std::uint32_t paletteLimit = IsPaletteDepth(header.bitCount) ? 1u << header.bitCount : 0;
  // A count of 0 means a full table for the depth.
  header.paletteEntries = colours != 0 ? colours : paletteLimit;
  if (paletteLimit != 0 && header.paletteEntries > paletteLimit) {
    throw ImageReadError("BMP palette of " + std::to_string(colours) + " colours");
  }
  return header;
}

DibLayout LayoutOf(const DibHeader& header) {
  if (IsPaletteDepth(header.bitCount)) {
    return {header.bitCount, 1};
  }
  // Direct-colour pixels are reported as 8-bit samples, four per pixel at 32 bits and three at 16
  // and 24.
  return {8, header.bitCount == 32 ? 4 : 3};
}

std::uint64_t DibRowBytes(const DibHeader& header) {
  // Rows are padded to 4 bytes. For example, width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
  // bytes.
  return (static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.bitCount) +
          31) /
         32 * 4;
}

// Entries are stored blue, green, red, plus a reserved byte when entries are 4 bytes. Core headers
// use 3-byte entries. The size is checked against the remaining bytes before anything is read.
Palette ReadDibPalette(ByteSource& source, const DibHeader& header) {
  if (static_cast<std::uint64_t>(header.paletteEntries) * header.paletteEntryBytes >
      source.Remaining()) {
    throw ImageReadError("BMP colour table truncated");
  }
  Palette palette;
  if (!IsPaletteDepth(header.bitCount)) {
    // A colour table beside direct-colour pixels is only a display hint.
    source.Skip(static_cast<std::uint64_t>(header.paletteEntries) * header.paletteEntryBytes);
    return palette;
  }
  palette.reserve(header.paletteEntries);
  for (std::uint32_t i = 0; i < header.paletteEntries; ++i) {
    Colour colour;
    colour.blue = source.U8();
    colour.green = source.U8();
    colour.red = source.U8();
    if (header.paletteEntryBytes == 4) {
      source.U8();
    }
    palette.push_back(colour);
  }
  return palette;
}

Bitmap DecodeDibPixels(ByteSource& source, const DibHeader& header, const Palette& palette,
                       bool alphaIn32BitPixels) {
  switch (header.compression) {
    case DibCompression::Rle8:
    case DibCompression::Rle4:
      return DecodeRleRows(source, header, palette);
    case DibCompression::Bitfields:
      return DecodeMaskedRows(source, header, alphaIn32BitPixels);
    case DibCompression::None:
      break;
  }
  // Uncompressed pixels go by depth: 1, 2, 4 and 8 bits are indexed, 24 bits is BGR, and 16 and 32
  // bits use the default or header masks.
  if (IsPaletteDepth(header.bitCount)) {
    return DecodeIndexedRows(source, header, palette);
  }
  if (header.bitCount == 24) {
    return DecodeBgrRows(source, header);
  }
  return DecodeMaskedRows(source, header, alphaIn32BitPixels);
}

}  // namespace pagefold
