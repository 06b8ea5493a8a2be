// Windows icons and cursors: a 6-byte directory header (0, type 1 icon or 2 cursor, entry
// count), 16-byte entries (size, colours, hot spot or planes and bits, data size and offset),
// and the images. An image is either a PNG file or a device-independent bitmap whose header
// gives twice the height: the XOR image, then a 1-bit AND mask where a set bit is transparent.
// Of several images the largest is read (more bits per pixel breaks a tie); transparent parts
// become white.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/dib.h"
#include "image/format_readers.h"
#include "image/image_errors.h"

namespace pagefold {
namespace {

constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kCursorType = 2;
constexpr std::uint64_t kEntryBytes = 16;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint64_t kPngHeadBytes = 26;  // signature, IHDR length and type, width ... colour

// What the image of one entry holds, read from its own header rather than from the directory,
// whose sizes and bit counts writers often leave at 0 or get wrong.
struct IconImage {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool png = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitsPerSample = 0;
  std::int32_t samplesPerPixel = 0;

  std::int64_t Area() const { return std::int64_t{width} * height; }
  std::int32_t Bits() const { return bitsPerSample * samplesPerPixel; }
};

std::uint32_t Be32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// Samples per pixel of the PNG colour types 0 (grey), 2 (RGB), 3 (palette), 4 (grey and
// alpha) and 6 (RGBA).
std::int32_t PngSamples(std::uint8_t colourType) {
  switch (colourType) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      throw ImageReadError("PNG icon image of colour type " + std::to_string(colourType));
  }
}

void DescribePng(ByteSource& source, IconImage& image) {
  const std::vector<std::uint8_t> head = source.Bytes(kPngHeadBytes);
  const std::int64_t width = Be32(&head[16]);
  const std::int64_t height = Be32(&head[20]);
  CheckedBitmapBytes(width, height, 1);
  image.png = true;
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  image.bitsPerSample = head[24];
  image.samplesPerPixel = PngSamples(head[25]);
}

void DescribeDib(ByteSource& source, IconImage& image) {
  const DibHeader header = ReadDibHeader(source, DibContainer::Icon);
  const DibLayout layout = LayoutOf(header);
  image.width = header.width;
  image.height = header.height;
  image.bitsPerSample = layout.bitsPerSample;
  image.samplesPerPixel = layout.samplesPerPixel;
}

bool StartsWithPngSignature(ByteSource& source, const IconImage& image) {
  if (image.size < kPngSignature.size()) {
    return false;
  }
  std::array<std::uint8_t, kPngSignature.size()> lead{};
  source.Read(lead);
  source.Seek(image.offset);
  return lead == kPngSignature;
}

// The entry's image, or nothing when it lies outside the file or its header cannot be read;
// such entries are passed over in favour of the others.
std::optional<IconImage> DescribeEntry(ByteSource& source, std::uint64_t entryAt) {
  source.Seek(entryAt + 8);
  IconImage image;
  image.size = source.U32Le();
  image.offset = source.U32Le();
  if (image.offset >= source.Size() || image.size > source.Size() - image.offset) {
    return std::nullopt;
  }
  try {
    source.Seek(image.offset);
    if (StartsWithPngSignature(source, image)) {
      DescribePng(source, image);
    } else {
      DescribeDib(source, image);
    }
  } catch (const ImageReadError&) {
    return std::nullopt;
  }
  return image;
}

struct IconChoice {
  IconImage image;
  ImageFormat format = ImageFormat::Ico;
};

IconChoice ChooseImage(ByteSource& source) {
  const std::uint16_t reserved = source.U16Le();
  const std::uint16_t type = source.U16Le();
  const std::uint16_t count = source.U16Le();
  if (reserved != 0 || (type != kIconType && type != kCursorType) || count == 0) {
    throw ImageReadError("not an icon or cursor file");
  }
  if (6 + kEntryBytes * count > source.Size()) {
    throw ImageReadError("icon directory truncated");
  }
  std::optional<IconImage> best;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::optional<IconImage> image = DescribeEntry(source, 6 + kEntryBytes * i);
    if (image && (!best || image->Area() > best->Area() ||
                  (image->Area() == best->Area() && image->Bits() > best->Bits()))) {
      best = image;
    }
  }
  if (!best) {
    throw ImageReadError("icon file without a readable image");
  }
  return {*best, type == kIconType ? ImageFormat::Ico : ImageFormat::Cur};
}

ImageInfo InfoOf(const IconChoice& choice) {
  ImageInfo info;
  info.Format = choice.format;
  info.Width = choice.image.width;
  info.Height = choice.image.height;
  info.BitsPerSample = choice.image.bitsPerSample;
  info.SamplesPerPixel = choice.image.samplesPerPixel;
  return info;
}

void PaintWhite(Bitmap& bitmap, std::int32_t x, std::int32_t y) {
  if (auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    bilevel->SetBlack(x, y, false);
  } else if (auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    grey->Row(y)[x] = 255;
  } else {
    auto row = std::get<RgbBitmap>(bitmap).Row(y);
    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
  }
}

// True when some 32-bit pixel of the XOR image has a non-zero alpha byte. Older icons leave
// that byte 0 and rely on the AND mask alone.
bool UsesAlpha(std::span<const std::uint8_t> pixels) {
  for (std::size_t at = 3; at < pixels.size(); at += 4) {
    if (pixels[at] != 0) {
      return true;
    }
  }
  return false;
}

Bitmap DecodeDibImage(std::span<const std::uint8_t> bytes) {
  MemorySource source(bytes);
  const DibHeader header = ReadDibHeader(source, DibContainer::Icon);
  if (header.compression == DibCompression::Rle8 || header.compression == DibCompression::Rle4) {
    throw ImageReadError("run-length coded icon image");
  }
  const Palette palette = ReadDibPalette(source, header);
  const std::uint64_t xorStart = source.Position();
  const std::uint64_t xorBytes = DibRowBytes(header) * static_cast<std::uint64_t>(header.height);
  if (xorBytes > source.Remaining()) {
    throw ImageReadError("icon image truncated");
  }
  const bool alpha = header.compression == DibCompression::None && header.bitCount == 32 &&
                     UsesAlpha(bytes.subspan(xorStart, xorBytes));
  Bitmap bitmap = DecodeDibPixels(source, header, palette, alpha);

  // The AND mask: 1-bit rows padded to four bytes, bottom-up. Pixels with alpha follow their
  // alpha instead, and a mask cut short by the file is left out.
  const std::uint64_t maskRowBytes = (static_cast<std::uint64_t>(header.width) + 31) / 32 * 4;
  if (alpha || maskRowBytes * static_cast<std::uint64_t>(header.height) > source.Remaining()) {
    return bitmap;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(maskRowBytes));
  for (std::int32_t r = 0; r < header.height; ++r) {
    source.Read(row);
    const std::int32_t y = header.height - 1 - r;
    for (std::int32_t x = 0; x < header.width; ++x) {
      if ((row[x / 8] >> (7 - x % 8)) & 1) {
        PaintWhite(bitmap, x, y);
      }
    }
  }
  return bitmap;
}

}  // namespace

ImageInfo ReadIcoInfo(const std::string& path, int) {
  FileSource source(path);
  return InfoOf(ChooseImage(source));
}

DecodedImage DecodeIco(const std::string& path, int) {
  FileSource source(path);
  const IconChoice choice = ChooseImage(source);
  source.Seek(choice.image.offset);
  const std::vector<std::uint8_t> bytes = source.Bytes(choice.image.size);
  DecodedImage image{InfoOf(choice), {}};
  image.bitmap = choice.image.png ? DecodePngFromMemory(bytes).bitmap : DecodeDibImage(bytes);
  if (WidthOf(image.bitmap) != image.info.Width || HeightOf(image.bitmap) != image.info.Height) {
    throw ImageReadError("icon image size differs from its header");
  }
  return image;
}

}  // namespace pagefold
