// ZSoft PCX images and DCX, their multi-page container. A PCX image is a 128-byte header, run-
// length coded scan lines (each line holds every plane in turn, `bytesPerLine` bytes apiece) and,
// for 256-colour images, a palette of 768 bytes after a 0x0C marker at the very end. A DCX file
// is the number 0x3ADE68B1, up to 1023 page offsets ended by 0, and the PCX pages.
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/alpha_over_white.h"
#include "image/byte_source.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/indexed_pixels.h"
#include "image/recorded_dpi.h"

namespace pagefold {
namespace {

constexpr std::uint32_t kDcxMagic = 0x3ADE68B1;
constexpr std::uint32_t kDcxMaxPages = 1023;
constexpr std::uint64_t kPcxHeaderBytes = 128;
constexpr std::uint8_t kPcxManufacturer = 0x0A;
constexpr std::uint8_t kPaletteMarker = 0x0C;
constexpr std::uint64_t kTailPaletteBytes = 768;
constexpr int kMaxRun = 63;  // a count byte is 0xC0 | count

// Where one PCX image lies in the file.
struct PcxPage {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::int32_t count = 1;
  std::int32_t index = 0;
  bool inDcx = false;
};

struct PcxHeader {
  int bitsPerPlane = 0;
  int planes = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t bytesPerLine = 0;
  std::int32_t dpiX = 96;
  std::int32_t dpiY = 96;
  Palette headerPalette;  // 16 entries for images of up to 16 colours
};

bool IsDcx(ByteSource& source) {
  source.Seek(0);
  const bool dcx = source.Remaining() >= 4 && source.U32Le() == kDcxMagic;
  source.Seek(0);
  return dcx;
}

// The page offsets of a DCX file, in the order of its table.
std::vector<std::uint32_t> ReadDcxOffsets(ByteSource& source) {
  std::vector<std::uint32_t> offsets;
  source.Seek(4);
  while (offsets.size() < kDcxMaxPages) {
    const std::uint32_t offset = source.U32Le();
    if (offset == 0) {
      break;
    }
    offsets.push_back(offset);
  }
  return offsets;
}

PcxPage LocatePage(const ByteSource& source, const std::vector<std::uint32_t>& dcxOffsets, bool dcx,
                   int index) {
  if (!dcx) {
    return {0, source.Size(), 1, 0, false};
  }
  if (index < 0 || static_cast<std::size_t>(index) >= dcxOffsets.size()) {
    throw ImageReadError("DCX has no page " + std::to_string(index));
  }
  PcxPage page;
  page.count = static_cast<std::int32_t>(dcxOffsets.size());
  page.index = index;
  page.inDcx = true;
  page.start = dcxOffsets[index];
  // A page ends where the next page in the file begins.
  page.end = source.Size();
  for (const std::uint32_t offset : dcxOffsets) {
    if (offset > page.start && offset < page.end) {
      page.end = offset;
    }
  }
  if (page.start >= page.end) {
    throw ImageReadError("DCX page offset outside the file");
  }
  return page;
}

bool IsSupportedDepth(int bits, int planes) {
  if (bits == 8) {
    return planes == 1 || planes == 3 || planes == 4;
  }
  return (bits == 1 || bits == 2 || bits == 4) && planes >= 1 && bits * planes <= 4;
}

PcxHeader ReadPcxHeader(ByteSource& source, const PcxPage& page) {
  if (page.end - page.start < kPcxHeaderBytes) {
    throw ImageReadError("PCX header truncated");
  }
  source.Seek(page.start);
  const std::uint8_t manufacturer = source.U8();
  source.U8();  // version
  const std::uint8_t encoding = source.U8();
  PcxHeader header;
  header.bitsPerPlane = source.U8();
  const std::int32_t xMin = source.U16Le();
  const std::int32_t yMin = source.U16Le();
  const std::int32_t xMax = source.U16Le();
  const std::int32_t yMax = source.U16Le();
  header.dpiX = RecordedDpi(source.U16Le());
  header.dpiY = RecordedDpi(source.U16Le());
  header.headerPalette.resize(16);
  for (Colour& colour : header.headerPalette) {
    colour.red = source.U8();
    colour.green = source.U8();
    colour.blue = source.U8();
  }
  source.U8();  // reserved
  header.planes = source.U8();
  header.bytesPerLine = source.U16Le();
  if (manufacturer != kPcxManufacturer || encoding != 1) {
    throw ImageReadError("not a run-length coded PCX image");
  }
  if (!IsSupportedDepth(header.bitsPerPlane, header.planes)) {
    throw ImageReadError("unsupported PCX depth: " + std::to_string(header.bitsPerPlane) +
                         " bits x " + std::to_string(header.planes) + " planes");
  }
  header.width = xMax - xMin + 1;
  header.height = yMax - yMin + 1;
  CheckedBitmapBytes(header.width, header.height, header.bitsPerPlane * header.planes);
  const std::uint64_t rowBits = std::uint64_t{static_cast<std::uint32_t>(header.width)} *
                                static_cast<std::uint32_t>(header.bitsPerPlane);
  if (std::uint64_t{header.bytesPerLine} * 8 < rowBits) {
    throw ImageReadError("PCX bytes per line too small for the width");
  }
  return header;
}

ImageInfo InfoOf(const PcxHeader& header, const PcxPage& page) {
  ImageInfo info;
  info.Format = page.inDcx ? ImageFormat::Dcx : ImageFormat::Pcx;
  info.Width = header.width;
  info.Height = header.height;
  info.DpiX = header.dpiX;
  info.DpiY = header.dpiY;
  if (header.bitsPerPlane == 8) {
    info.BitsPerSample = 8;
    info.SamplesPerPixel = header.planes;
  } else {
    info.BitsPerSample = header.bitsPerPlane * header.planes;  // palette index bits
    info.SamplesPerPixel = 1;
  }
  info.ImageCount = page.count;
  info.ImageIndex = page.index;
  return info;
}

// The run-length coded bytes: a byte of the form 0xC0 | n repeats the next byte n times, any
// other byte stands for itself. Runs may carry on from one line into the next.
class PcxRunReader {
 public:
  PcxRunReader(ByteSource& source, std::uint64_t end) : source_(source), end_(end) {}

  void Fill(std::span<std::uint8_t> out) {
    for (std::uint8_t& byte : out) {
      while (pending_ == 0) {
        const std::uint8_t code = Next();
        if ((code & 0xC0) == 0xC0) {
          pending_ = code & 0x3F;
          value_ = Next();
        } else {
          pending_ = 1;
          value_ = code;
        }
      }
      byte = value_;
      --pending_;
    }
  }

 private:
  std::uint8_t Next() {
    if (source_.Position() >= end_) {
      throw ImageReadError("PCX image data truncated");
    }
    return source_.U8();
  }

  ByteSource& source_;
  std::uint64_t end_;
  int pending_ = 0;
  std::uint8_t value_ = 0;
};

// The 256-colour palette at the end of the page, or nothing when the marker is missing.
std::optional<Palette> ReadTailPalette(ByteSource& source, const PcxPage& page) {
  if (page.end - page.start < kPcxHeaderBytes + kTailPaletteBytes + 1) {
    return std::nullopt;
  }
  source.Seek(page.end - kTailPaletteBytes - 1);
  if (source.U8() != kPaletteMarker) {
    return std::nullopt;
  }
  Palette palette(256);
  for (Colour& colour : palette) {
    colour.red = source.U8();
    colour.green = source.U8();
    colour.blue = source.U8();
  }
  return palette;
}

Palette GreyRamp() {
  Palette palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette[i] = {level, level, level};
  }
  return palette;
}

// Palette indexes of one line: each plane gives `bits` bits of the index, plane 0 the lowest.
void LineIndexes(const PcxHeader& header, std::span<const std::uint8_t> line,
                 std::vector<std::uint8_t>& indexes) {
  const int bits = header.bitsPerPlane;
  const int perByte = 8 / bits;
  const auto mask = static_cast<std::uint8_t>((1 << bits) - 1);
  for (std::int32_t x = 0; x < header.width; ++x) {
    const int shift = 8 - bits * (x % perByte + 1);
    std::uint8_t index = 0;
    for (int p = 0; p < header.planes; ++p) {
      const std::uint8_t byte = line[p * header.bytesPerLine + x / perByte];
      index |= static_cast<std::uint8_t>(((byte >> shift) & mask) << (p * bits));
    }
    indexes[x] = index;
  }
}

void DirectLine(const PcxHeader& header, std::span<const std::uint8_t> line,
                std::span<std::uint8_t> out) {
  const std::size_t plane = header.bytesPerLine;
  for (std::int32_t x = 0; x < header.width; ++x) {
    const std::uint8_t alpha = header.planes == 4 ? line[3 * plane + x] : 255;
    for (std::size_t c = 0; c < 3; ++c) {
      out[3 * x + c] = OverWhite(line[c * plane + x], alpha);
    }
  }
}

Bitmap DecodePage(ByteSource& source, const PcxPage& page, const PcxHeader& header) {
  std::uint64_t dataEnd = page.end;
  Palette palette;
  if (header.bitsPerPlane == 8 && header.planes == 1) {
    const std::optional<Palette> tail = ReadTailPalette(source, page);
    if (tail) {
      dataEnd -= kTailPaletteBytes + 1;
    }
    palette = tail ? *tail : GreyRamp();  // without a palette the bytes are grey levels
  } else if (header.bitsPerPlane * header.planes == 1) {
    palette = {{0, 0, 0}, {255, 255, 255}};
  } else {
    palette = header.headerPalette;
  }

  const std::uint64_t lineBytes = std::uint64_t{header.bytesPerLine} * header.planes;
  const std::uint64_t total = lineBytes * static_cast<std::uint64_t>(header.height);
  const std::uint64_t dataStart = page.start + kPcxHeaderBytes;
  if (dataEnd < dataStart || (total + kMaxRun - 1) / kMaxRun * 2 > dataEnd - dataStart) {
    throw ImageReadError("PCX image data truncated");
  }
  source.Seek(dataStart);
  PcxRunReader runs(source, dataEnd);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));

  if (header.bitsPerPlane == 8 && header.planes > 1) {
    RgbBitmap rgb(header.width, header.height);
    for (std::int32_t y = 0; y < header.height; ++y) {
      runs.Fill(line);
      DirectLine(header, line, rgb.Row(y));
    }
    return rgb;
  }
  const int indexBits = header.bitsPerPlane * header.planes;
  IndexedBitmapBuilder builder(header.width, header.height, indexBits, palette);
  std::vector<std::uint8_t> indexes(static_cast<std::size_t>(header.width));
  for (std::int32_t y = 0; y < header.height; ++y) {
    runs.Fill(line);
    if (indexBits == 8) {
      std::copy_n(line.begin(), header.width, indexes.begin());
    } else {
      LineIndexes(header, line, indexes);
    }
    builder.SetRow(y, indexes);
  }
  return std::move(builder).Finish();
}

// A PCX image, or the pages of a DCX file, whose offsets are read once.
class PcxFrames final : public FrameReader {
 public:
  explicit PcxFrames(const std::string& path) : source_(path), dcx_(IsDcx(source_)) {
    if (dcx_) {
      dcxOffsets_ = ReadDcxOffsets(source_);
    }
  }

  ImageInfo ReadInfo(int index) override {
    const PcxPage page = LocatePage(source_, dcxOffsets_, dcx_, index);
    return InfoOf(ReadPcxHeader(source_, page), page);
  }

  DecodedImage Decode(int index) override {
    const PcxPage page = LocatePage(source_, dcxOffsets_, dcx_, index);
    const PcxHeader header = ReadPcxHeader(source_, page);
    return {InfoOf(header, page), DecodePage(source_, page, header)};
  }

 private:
  FileSource source_;
  bool dcx_;
  std::vector<std::uint32_t> dcxOffsets_;  // of a DCX file
};

}  // namespace

std::unique_ptr<FrameReader> OpenPcxFrames(const std::string& path) {
  return std::make_unique<PcxFrames>(path);
}

}  // namespace pagefold
