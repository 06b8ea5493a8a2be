// Wireless bitmaps (WAP WBMP), type 0: the type and a fixed header byte, then width and height
// as multi-byte integers (7 bits per byte, most significant first, top bit set on every byte but
// the last), then rows of one bit per pixel, most significant bit first, padded to whole bytes.
// A set bit is white, the opposite of our bilevel bitmaps.
#include <string>

#include "image/byte_source.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"

namespace pagefold {
namespace {

constexpr int kMaxIntegerBytes = 5;  // enough for 32 bits

struct WbmpHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

std::uint64_t MultiByteInteger(ByteSource& source) {
  std::uint64_t value = 0;
  for (int i = 0; i < kMaxIntegerBytes; ++i) {
    const std::uint8_t byte = source.U8();
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      return value;
    }
  }
  throw ImageReadError("WBMP integer too long");
}

WbmpHeader ReadWbmpHeader(ByteSource& source) {
  if (MultiByteInteger(source) != 0) {
    throw ImageReadError("unsupported WBMP type");
  }
  if (source.U8() != 0) {
    throw ImageReadError("WBMP extension headers are not supported");
  }
  const std::uint64_t width = MultiByteInteger(source);
  const std::uint64_t height = MultiByteInteger(source);
  if (width > kMaxImageDimension || height > kMaxImageDimension) {
    throw ImageLimitError("WBMP size " + std::to_string(width) + "x" + std::to_string(height));
  }
  CheckedBitmapBytes(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), 1);
  return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

ImageInfo InfoOf(const WbmpHeader& header) {
  ImageInfo info;
  info.Format = ImageFormat::Wbmp;
  info.Width = header.width;
  info.Height = header.height;
  info.BitsPerSample = 1;
  info.SamplesPerPixel = 1;
  return info;
}

}  // namespace

ImageInfo ReadWbmpInfo(const std::string& path, int) {
  FileSource source(path);
  return InfoOf(ReadWbmpHeader(source));
}

DecodedImage DecodeWbmp(const std::string& path, int) {
  FileSource source(path);
  const WbmpHeader header = ReadWbmpHeader(source);
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(header.width) + 7) / 8;
  if (rowBytes * static_cast<std::uint64_t>(header.height) > source.Remaining()) {
    throw ImageReadError("WBMP data truncated");
  }
  BilevelBitmap bitmap(header.width, header.height);
  const int spareBits = static_cast<int>(rowBytes * 8 - static_cast<std::uint64_t>(header.width));
  const auto lastByteMask = static_cast<std::uint8_t>(0xFF << spareBits);
  for (std::int32_t y = 0; y < header.height; ++y) {
    auto row = bitmap.Row(y);
    source.Read(row);
    for (std::uint8_t& byte : row) {
      byte = static_cast<std::uint8_t>(~byte);
    }
    row.back() &= lastByteMask;  // padding bits stay white
  }
  return {InfoOf(header), std::move(bitmap)};
}

}  // namespace pagefold
