#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/pending_file.h"
#include "util/unique_handles.h"

// A Windows bitmap: BITMAPFILEHEADER (14 bytes), BITMAPINFOHEADER (40 bytes), a palette of two
// RGBQUAD entries, then the rows bottom-up, each padded to a multiple of four bytes. All header
// fields are little-endian.
namespace pagefold {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteSize = 2 * 4;
constexpr std::uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;

class LittleEndianBytes {
 public:
  void U16(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Bytes(std::initializer_list<std::uint8_t> values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
  }
  const std::vector<std::uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Pixels per metre for a resolution in dots per inch; 0 (not recorded) for no resolution.
std::uint32_t PixelsPerMetre(std::int32_t dpi) {
  return dpi > 0 ? static_cast<std::uint32_t>(std::lround(dpi / 2.54 * 100.0)) : 0;
}

std::vector<std::uint8_t> Headers(const BilevelBitmap& bitmap, std::size_t paddedStride,
                                  Resolution resolution) {
  const auto imageBytes = static_cast<std::uint32_t>(paddedStride * bitmap.Height());
  LittleEndianBytes out;
  out.Bytes({'B', 'M'});
  out.U32(kPixelOffset + imageBytes);
  out.U32(0);  // two reserved words
  out.U32(kPixelOffset);

  out.U32(kInfoHeaderSize);
  out.U32(static_cast<std::uint32_t>(bitmap.Width()));
  out.U32(static_cast<std::uint32_t>(bitmap.Height()));  // positive: rows stored bottom-up
  out.U16(1);                                            // planes
  out.U16(1);                                            // bits per pixel
  out.U32(0);                                            // BI_RGB, uncompressed
  out.U32(imageBytes);
  out.U32(PixelsPerMetre(resolution.dpiX));
  out.U32(PixelsPerMetre(resolution.dpiY));
  out.U32(2);  // colours used
  out.U32(2);  // colours important

  // Index 0 white, index 1 black: a set bit of the bitmap is black, so rows go out unchanged.
  out.Bytes({0xFF, 0xFF, 0xFF, 0x00});
  out.Bytes({0x00, 0x00, 0x00, 0x00});
  return out.Data();
}

void WriteAll(std::FILE* file, const std::uint8_t* data, std::size_t size) {
  if (std::fwrite(data, 1, size, file) != size) {
    throw ImageWriteError("cannot write the BMP file");
  }
}

}  // namespace

void WriteBilevelBmp(const std::string& path, const BilevelBitmap& bitmap, Resolution resolution) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) {
    throw ImageWriteError("empty image");
  }
  const std::size_t paddedStride = (bitmap.Stride() + 3) / 4 * 4;
  if (kPixelOffset + static_cast<std::uint64_t>(paddedStride) * bitmap.Height() > UINT32_MAX) {
    throw ImageWriteError("image too large for BMP");
  }

  PendingFile pending(path);
  UniqueFile file(std::fopen(pending.Path().c_str(), "wb"));
  if (!file) {
    throw ImageWriteError("cannot open the BMP file for writing");
  }
  const std::vector<std::uint8_t> headers = Headers(bitmap, paddedStride, resolution);
  WriteAll(file.get(), headers.data(), headers.size());

  // Bits past the width in the last byte are cleared so they read as white.
  const int spareBits = static_cast<int>(bitmap.Stride() * 8 - bitmap.Width());
  const auto lastByteMask = static_cast<std::uint8_t>(0xFF << spareBits);
  std::vector<std::uint8_t> row(paddedStride, 0);
  for (std::int32_t y = bitmap.Height() - 1; y >= 0; --y) {
    const auto bits = bitmap.Row(y);
    std::copy(bits.begin(), bits.end(), row.begin());
    row[bits.size() - 1] &= lastByteMask;
    WriteAll(file.get(), row.data(), row.size());
  }
  if (std::fclose(file.release()) != 0) {
    throw ImageWriteError("cannot finish the BMP file");
  }
  pending.Commit();
}

}  // namespace pagefold
