// Truevision TGA images: an 18-byte header, the image ID, the colour map and the pixels, raw
// (types 1, 2, 3) or run-length coded (9, 10, 11). Pixels are little-endian B, G, R (, A); 15-
// and 16-bit pixels pack 5 bits each of red, green and blue. Rows start at the bottom unless
// bit 5 of the descriptor is set, and run right to left when bit 4 is.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "image/alpha_over_white.h"
#include "image/byte_source.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/indexed_pixels.h"

namespace pagefold {
namespace {

constexpr int kMaxPacketPixels = 128;

enum class TgaKind { ColourMapped, TrueColour, Grey };

struct TgaHeader {
  TgaKind kind = TgaKind::TrueColour;
  bool runLength = false;
  std::uint8_t idLength = 0;
  bool hasColourMap = false;
  std::uint16_t mapFirst = 0;
  std::uint16_t mapLength = 0;
  int mapEntryBits = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  int depth = 0;
  int alphaBits = 0;
  bool topDown = false;
  bool rightToLeft = false;
};

int BytesFor(int bits) {
  return (bits + 7) / 8;
}

bool IsColourDepth(int bits) {
  return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

TgaHeader ReadTgaHeader(ByteSource& source) {
  TgaHeader header;
  header.idLength = source.U8();
  const std::uint8_t mapType = source.U8();
  const std::uint8_t imageType = source.U8();
  header.mapFirst = source.U16Le();
  header.mapLength = source.U16Le();
  header.mapEntryBits = source.U8();
  source.Skip(4);  // x and y origin on the screen
  header.width = source.U16Le();
  header.height = source.U16Le();
  header.depth = source.U8();
  const std::uint8_t descriptor = source.U8();
  header.alphaBits = descriptor & 0x0F;
  header.rightToLeft = (descriptor & 0x10) != 0;
  header.topDown = (descriptor & 0x20) != 0;
  header.runLength = imageType >= 9;
  header.hasColourMap = mapType == 1;

  bool valid = mapType <= 1;
  switch (imageType) {
    case 1:
    case 9:
      header.kind = TgaKind::ColourMapped;
      valid =
          valid && header.hasColourMap && header.depth == 8 && IsColourDepth(header.mapEntryBits);
      break;
    case 2:
    case 10:
      header.kind = TgaKind::TrueColour;
      valid = valid && IsColourDepth(header.depth);
      break;
    case 3:
    case 11:
      header.kind = TgaKind::Grey;
      valid = valid && (header.depth == 8 || header.depth == 16);  // 16: grey and alpha
      break;
    default:
      valid = false;
  }
  if (!valid) {
    throw ImageReadError("unsupported TGA image: type " + std::to_string(imageType) + ", " +
                         std::to_string(header.depth) + " bits");
  }
  CheckedBitmapBytes(header.width, header.height, header.depth);
  return header;
}

ImageInfo InfoOf(const TgaHeader& header) {
  ImageInfo info;
  info.Format = ImageFormat::Tga;
  info.Width = header.width;
  info.Height = header.height;
  info.BitsPerSample = 8;
  switch (header.kind) {
    case TgaKind::ColourMapped:
      info.SamplesPerPixel = 1;
      break;
    case TgaKind::Grey:
      info.SamplesPerPixel = header.depth == 16 ? 2 : 1;
      break;
    case TgaKind::TrueColour:
      info.SamplesPerPixel = header.depth == 32 ? 4 : 3;
      break;
  }
  return info;
}

struct Rgba {
  Colour colour;
  std::uint8_t alpha = 255;
};

// Whether pixels of this depth carry alpha: the fourth byte of 32-bit pixels, the second byte of
// 16-bit grey, and the top bit of 16-bit colour, which is read as alpha only when the
// descriptor declares attribute bits (writers fill it inconsistently otherwise).
bool CarriesAlpha(TgaKind kind, int bits, int attributeBits) {
  if (kind == TgaKind::Grey) {
    return bits == 16;
  }
  return bits == 32 || (bits == 16 && attributeBits > 0);
}

// A 15/16/24/32-bit little-endian pixel or colour map entry; 15- and 16-bit values hold 5 bits
// each of red, green and blue.
Rgba RgbaOf(const std::uint8_t* bytes, int bits, bool withAlpha) {
  Rgba rgba;
  if (bits == 15 || bits == 16) {
    const unsigned value = bytes[0] | (bytes[1] << 8);
    rgba.colour = {WidenSample((value >> 10) & 0x1F, 31), WidenSample((value >> 5) & 0x1F, 31),
                   WidenSample(value & 0x1F, 31)};
    rgba.alpha = withAlpha && (value & 0x8000) == 0 ? 0 : 255;
  } else {
    rgba.colour = {bytes[2], bytes[1], bytes[0]};
    rgba.alpha = withAlpha && bits == 32 ? bytes[3] : 255;
  }
  return rgba;
}

// The alpha of every pixel, composited over white once all pixels are known. Writers that do
// not use alpha often leave it all zero, so an alpha that is zero everywhere is ignored.
class AlphaPlane {
 public:
  AlphaPlane(bool present, std::int32_t width, std::int32_t height)
      : width_(width), values_(present ? CheckedBitmapBytes(width, height, 8) : 0) {}

  void Set(std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    if (!values_.empty()) {
      values_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x] = alpha;
      anyVisible_ = anyVisible_ || alpha != 0;
    }
  }

  template <typename Samples>
  void ApplyTo(Samples& bitmap) const {
    if (!anyVisible_) {
      return;
    }
    const std::size_t channels = bitmap.Stride() / static_cast<std::size_t>(width_);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
      auto row = bitmap.Row(y);
      const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
      for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = OverWhite(row[i], values_[rowStart + i / channels]);
      }
    }
  }

 private:
  std::int32_t width_;
  std::vector<std::uint8_t> values_;
  bool anyVisible_ = false;
};

// The pixel values in stored order, across row ends: a raw stream, or packets whose header
// byte gives a count (low 7 bits + 1) and, in its top bit, whether one value repeats.
class TgaPixelStream {
 public:
  TgaPixelStream(ByteSource& source, int pixelBytes, bool runLength)
      : source_(source), pixelBytes_(static_cast<std::size_t>(pixelBytes)), runLength_(runLength) {}

  void ReadRow(std::span<std::uint8_t> row) {
    if (!runLength_) {
      source_.Read(row);
      return;
    }
    for (std::size_t at = 0; at < row.size(); at += pixelBytes_) {
      const std::span<std::uint8_t> pixel = row.subspan(at, pixelBytes_);
      if (left_ == 0) {
        const std::uint8_t packet = source_.U8();
        left_ = (packet & 0x7F) + 1;
        repeat_ = (packet & 0x80) != 0;
        if (repeat_) {
          source_.Read(std::span<std::uint8_t>(value_.data(), pixelBytes_));
        }
      }
      if (repeat_) {
        std::copy_n(value_.begin(), pixelBytes_, pixel.begin());
      } else {
        source_.Read(pixel);
      }
      --left_;
    }
  }

 private:
  ByteSource& source_;
  std::size_t pixelBytes_;
  bool runLength_;
  int left_ = 0;
  bool repeat_ = false;
  std::array<std::uint8_t, 4> value_{};
};

Palette ReadColourMap(ByteSource& source, const TgaHeader& header) {
  const int entryBytes = BytesFor(header.mapEntryBits);
  const std::vector<std::uint8_t> map =
      source.Bytes(std::uint64_t{header.mapLength} * static_cast<std::uint32_t>(entryBytes));
  const bool withAlpha = CarriesAlpha(TgaKind::TrueColour, header.mapEntryBits, header.alphaBits);
  std::vector<Rgba> entries;
  bool anyVisible = false;
  for (std::size_t at = 0; at < map.size(); at += static_cast<std::size_t>(entryBytes)) {
    entries.push_back(RgbaOf(map.data() + at, header.mapEntryBits, withAlpha));
    anyVisible = anyVisible || entries.back().alpha != 0;
  }
  // Index i of a pixel names map entry i - mapFirst; indexes outside the map stay black.
  Palette palette(256);
  for (int index = header.mapFirst; index < 256; ++index) {
    const std::size_t entry = static_cast<std::size_t>(index - header.mapFirst);
    if (entry < entries.size()) {
      const Rgba& e = entries[entry];
      const std::uint8_t alpha = anyVisible ? e.alpha : 255;
      palette[index] = {OverWhite(e.colour.red, alpha), OverWhite(e.colour.green, alpha),
                        OverWhite(e.colour.blue, alpha)};
    }
  }
  return palette;
}

// Fails before allocating when the file cannot hold the pixels the header promises.
void CheckDataSize(const ByteSource& source, const TgaHeader& header, int pixelBytes) {
  const auto pixels = static_cast<std::uint64_t>(header.width) * header.height;
  const std::uint64_t needed =
      header.runLength ? (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + pixelBytes)
                       : pixels * pixelBytes;
  if (needed > source.Remaining()) {
    throw ImageReadError("TGA pixel data truncated");
  }
}

// Writes stored pixels into a bitmap, turning them to top-down, left-to-right order.
class TgaRowPlacer {
 public:
  explicit TgaRowPlacer(const TgaHeader& header) : header_(header) {}
  std::int32_t Row(std::int32_t stored) const {
    return header_.topDown ? stored : header_.height - 1 - stored;
  }
  std::int32_t Column(std::int32_t stored) const {
    return header_.rightToLeft ? header_.width - 1 - stored : stored;
  }

 private:
  const TgaHeader& header_;
};

Bitmap DecodePixels(ByteSource& source, const TgaHeader& header, const Palette& palette) {
  const int pixelBytes = BytesFor(header.depth);
  CheckDataSize(source, header, pixelBytes);
  TgaPixelStream stream(source, pixelBytes, header.runLength);
  const TgaRowPlacer place(header);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(header.width) * pixelBytes);
  AlphaPlane alpha(CarriesAlpha(header.kind, header.depth, header.alphaBits), header.width,
                   header.height);

  if (header.kind == TgaKind::TrueColour) {
    const bool withAlpha = CarriesAlpha(header.kind, header.depth, header.alphaBits);
    RgbBitmap rgb(header.width, header.height);
    for (std::int32_t r = 0; r < header.height; ++r) {
      stream.ReadRow(row);
      const std::int32_t y = place.Row(r);
      auto out = rgb.Row(y);
      for (std::int32_t x = 0; x < header.width; ++x) {
        const Rgba pixel = RgbaOf(row.data() + x * pixelBytes, header.depth, withAlpha);
        const std::int32_t column = place.Column(x);
        out[3 * column] = pixel.colour.red;
        out[3 * column + 1] = pixel.colour.green;
        out[3 * column + 2] = pixel.colour.blue;
        alpha.Set(column, y, pixel.alpha);
      }
    }
    alpha.ApplyTo(rgb);
    return rgb;
  }
  if (header.kind == TgaKind::Grey) {
    GreyBitmap grey(header.width, header.height);
    for (std::int32_t r = 0; r < header.height; ++r) {
      stream.ReadRow(row);
      const std::int32_t y = place.Row(r);
      auto out = grey.Row(y);
      for (std::int32_t x = 0; x < header.width; ++x) {
        const std::uint8_t* pixel = row.data() + x * pixelBytes;
        const std::int32_t column = place.Column(x);
        out[column] = pixel[0];
        alpha.Set(column, y, pixelBytes == 2 ? pixel[1] : 255);
      }
    }
    alpha.ApplyTo(grey);
    return grey;
  }
  IndexedBitmapBuilder builder(header.width, header.height, 8, palette);
  std::vector<std::uint8_t> indexes(row.size());
  for (std::int32_t r = 0; r < header.height; ++r) {
    stream.ReadRow(row);
    for (std::int32_t x = 0; x < header.width; ++x) {
      indexes[place.Column(x)] = row[x];
    }
    builder.SetRow(place.Row(r), indexes);
  }
  return std::move(builder).Finish();
}

}  // namespace

ImageInfo ReadTgaInfo(const std::string& path, int) {
  FileSource source(path);
  return InfoOf(ReadTgaHeader(source));
}

DecodedImage DecodeTga(const std::string& path, int) {
  FileSource source(path);
  const TgaHeader header = ReadTgaHeader(source);
  source.Skip(header.idLength);
  Palette palette;
  if (header.kind == TgaKind::ColourMapped) {
    palette = ReadColourMap(source, header);
  } else if (header.hasColourMap) {
    source.Skip(std::uint64_t{header.mapLength} *
                static_cast<std::uint32_t>(BytesFor(header.mapEntryBits)));
  }
  return {InfoOf(header), DecodePixels(source, header, palette)};
}

}  // namespace pagefold
