// Netpbm images: PBM (P1 text, P4 binary), PGM (P2, P5) and PPM (P3, P6). The header is the
// magic number, then width, height and (except for PBM) the maximum sample value as decimal
// numbers separated by whitespace, where '#' starts a comment that runs to the end of the line.
// One whitespace byte ends the header of a binary image. Samples above 255 take two bytes, most
// significant first. In PBM a 1 is black.
#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "image/byte_source.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"
#include "image/indexed_pixels.h"

namespace pagefold {
namespace {

constexpr std::uint32_t kMaxSampleValue = 65535;

struct PnmHeader {
  bool text = false;  // P1..P3 hold their samples as decimal text
  int channels = 1;   // 1 for PBM and PGM, 3 for PPM
  bool bilevel = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t maxValue = 1;
};

bool IsSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the bytes of the header and of text samples.
class PnmText {
 public:
  explicit PnmText(ByteSource& source) : source_(source) {}

  // The next character that is neither whitespace nor part of a comment.
  std::uint8_t NextSignificant() {
    for (;;) {
      const std::uint8_t c = source_.U8();
      if (c == '#') {
        SkipComment();
      } else if (!IsSpace(c)) {
        return c;
      }
    }
  }

  // A decimal number; the byte that ends it is consumed (with the rest of the line if it opens
  // a comment), which for a binary image is the single whitespace before the samples.
  std::uint32_t Number(std::uint32_t limit) {
    std::uint8_t c = NextSignificant();
    if (!std::isdigit(c)) {
      throw ImageReadError("PNM: number expected");
    }
    std::uint64_t value = 0;
    while (std::isdigit(c)) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > limit) {
        throw ImageLimitError("PNM number too large");
      }
      if (source_.AtEnd()) {
        return static_cast<std::uint32_t>(value);
      }
      c = source_.U8();
    }
    if (c == '#') {
      SkipComment();
    } else if (!IsSpace(c)) {
      throw ImageReadError("PNM: bad separator after a number");
    }
    return static_cast<std::uint32_t>(value);
  }

 private:
  void SkipComment() {
    while (!source_.AtEnd()) {
      const std::uint8_t c = source_.U8();
      if (c == '\n' || c == '\r') {
        return;
      }
    }
  }

  ByteSource& source_;
};

PnmHeader ReadPnmHeader(ByteSource& source) {
  if (source.U8() != 'P') {
    throw ImageReadError("not a PNM file");
  }
  const std::uint8_t kind = source.U8();
  if (kind < '1' || kind > '6') {
    throw ImageReadError("unknown PNM kind");
  }
  PnmHeader header;
  const int type = (kind - '1') % 3;  // 0 bitmap, 1 greymap, 2 pixmap
  header.text = kind <= '3';
  header.bilevel = type == 0;
  header.channels = type == 2 ? 3 : 1;
  PnmText text(source);
  header.width = static_cast<std::int32_t>(text.Number(kMaxImageDimension + 1));
  header.height = static_cast<std::int32_t>(text.Number(kMaxImageDimension + 1));
  if (!header.bilevel) {
    header.maxValue = text.Number(kMaxSampleValue);
    if (header.maxValue == 0) {
      throw ImageReadError("PNM maximum sample value 0");
    }
  }
  CheckedBitmapBytes(header.width, header.height, header.bilevel ? 1 : 8 * header.channels);
  return header;
}

std::int32_t BitsPerSample(const PnmHeader& header) {
  return header.bilevel ? 1 : (header.maxValue > 255 ? 16 : 8);
}

ImageInfo InfoOf(const PnmHeader& header) {
  ImageInfo info;
  info.Format = ImageFormat::Pxm;
  info.Width = header.width;
  info.Height = header.height;
  info.BitsPerSample = BitsPerSample(header);
  info.SamplesPerPixel = header.channels;
  return info;
}

// Fails before allocating when the file is too short to hold the samples that the header
// promises: a binary sample takes its full size, a text sample at least one byte plus a
// separator (PBM text digits need no separator).
void CheckDataSize(const ByteSource& source, const PnmHeader& header) {
  const auto pixels = static_cast<std::uint64_t>(header.width) * header.height;
  std::uint64_t needed = 0;
  if (header.text) {
    const std::uint64_t samples = pixels * header.channels;
    needed = header.bilevel ? samples : 2 * samples - 1;
  } else if (header.bilevel) {
    needed = (static_cast<std::uint64_t>(header.width) + 7) / 8 * header.height;
  } else {
    needed = pixels * header.channels * (header.maxValue > 255 ? 2 : 1);
  }
  if (needed > source.Remaining()) {
    throw ImageReadError("PNM data truncated");
  }
}

BilevelBitmap ReadBinaryBits(ByteSource& source, const PnmHeader& header) {
  BilevelBitmap bitmap(header.width, header.height);
  const int spareBits = static_cast<int>(bitmap.Stride() * 8 - header.width);
  const auto lastByteMask = static_cast<std::uint8_t>(0xFF << spareBits);
  for (std::int32_t y = 0; y < header.height; ++y) {
    auto row = bitmap.Row(y);
    source.Read(row);
    row.back() &= lastByteMask;  // padding bits stay white
  }
  return bitmap;
}

BilevelBitmap ReadTextBits(ByteSource& source, const PnmHeader& header) {
  BilevelBitmap bitmap(header.width, header.height);
  PnmText text(source);
  for (std::int32_t y = 0; y < header.height; ++y) {
    for (std::int32_t x = 0; x < header.width; ++x) {
      const std::uint8_t c = text.NextSignificant();
      if (c != '0' && c != '1') {
        throw ImageReadError("PBM data: 0 or 1 expected");
      }
      bitmap.SetBlack(x, y, c == '1');
    }
  }
  return bitmap;
}

// Grey or RGB samples, widened or narrowed to 8 bits.
template <typename Samples>
void ReadSamples(ByteSource& source, const PnmHeader& header, Samples& bitmap) {
  const std::uint32_t maxValue = header.maxValue;
  const bool wide = maxValue > 255;
  PnmText text(source);
  std::vector<std::uint8_t> raw(header.text ? 0 : bitmap.Stride() * (wide ? 2 : 1));
  for (std::int32_t y = 0; y < header.height; ++y) {
    auto out = bitmap.Row(y);
    if (!header.text) {
      source.Read(raw);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      std::uint32_t value = 0;
      if (header.text) {
        value = text.Number(std::numeric_limits<std::uint32_t>::max() / 256);
      } else if (wide) {
        value = (raw[2 * i] << 8) | raw[2 * i + 1];
      } else {
        value = raw[i];
      }
      out[i] = maxValue == 255 ? static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255))
                               : WidenSample(std::min(value, maxValue), maxValue);
    }
  }
}

}  // namespace

ImageInfo ReadPnmInfo(const std::string& path, int) {
  FileSource source(path);
  return InfoOf(ReadPnmHeader(source));
}

DecodedImage DecodePnm(const std::string& path, int) {
  FileSource source(path);
  const PnmHeader header = ReadPnmHeader(source);
  CheckDataSize(source, header);
  DecodedImage image{InfoOf(header), {}};
  if (header.bilevel) {
    image.bitmap = header.text ? ReadTextBits(source, header) : ReadBinaryBits(source, header);
  } else if (header.channels == 1) {
    GreyBitmap grey(header.width, header.height);
    ReadSamples(source, header, grey);
    image.bitmap = std::move(grey);
  } else {
    RgbBitmap rgb(header.width, header.height);
    ReadSamples(source, header, rgb);
    image.bitmap = std::move(rgb);
  }
  return image;
}

}  // namespace pagefold
