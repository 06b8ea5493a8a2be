// Windows and OS/2 bitmap files: a 14-byte file header ("BM", sizes, offset of the pixels)
// followed by a device-independent bitmap.
#include <algorithm>

#include "image/byte_source.h"
#include "image/dib.h"
#include "image/format_readers.h"
#include "image/image_errors.h"

namespace pagefold {
namespace {

struct BmpHead {
  DibHeader dib;
  std::uint64_t pixelOffset = 0;
};

// Reads the file and info headers and leaves the source at the colour table.
BmpHead ReadBmpHead(ByteSource& source) {
  if (source.U8() != 'B' || source.U8() != 'M') {
    throw ImageReadError("not a BMP file");
  }
  source.Skip(8);  // file size (often wrong) and two reserved words
  BmpHead head;
  head.pixelOffset = source.U32Le();
  head.dib = ReadDibHeader(source, DibContainer::BmpFile);

  const std::uint64_t tableStart = source.Position();
  const std::uint64_t tableEnd =
      tableStart + std::uint64_t{head.dib.paletteEntries} * head.dib.paletteEntryBytes;
  if (head.pixelOffset == 0) {
    head.pixelOffset = tableEnd;  // some writers leave the offset out
  }
  if (head.pixelOffset < tableStart || head.pixelOffset >= source.Size()) {
    throw ImageReadError("BMP pixel offset " + std::to_string(head.pixelOffset) +
                         " outside the file");
  }
  // A colour table that would run into the pixels is cut at them.
  head.dib.paletteEntries = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      head.dib.paletteEntries, (head.pixelOffset - tableStart) / head.dib.paletteEntryBytes));
  const bool runLength =
      head.dib.compression == DibCompression::Rle8 || head.dib.compression == DibCompression::Rle4;
  if (!runLength && DibRowBytes(head.dib) * static_cast<std::uint64_t>(head.dib.height) >
                        source.Size() - head.pixelOffset) {
    throw ImageReadError("BMP pixel data truncated");
  }
  return head;
}

ImageInfo InfoOf(const DibHeader& dib) {
  ImageInfo info;
  info.Format = ImageFormat::Bmp;
  info.Width = dib.width;
  info.Height = dib.height;
  info.DpiX = dib.dpiX;
  info.DpiY = dib.dpiY;
  const DibLayout layout = LayoutOf(dib);
  info.BitsPerSample = layout.bitsPerSample;
  info.SamplesPerPixel = layout.samplesPerPixel;
  return info;
}

}  // namespace

ImageInfo ReadBmpInfo(const std::string& path, int) {
  FileSource source(path);
  return InfoOf(ReadBmpHead(source).dib);
}

DecodedImage DecodeBmp(const std::string& path, int) {
  FileSource source(path);
  const BmpHead head = ReadBmpHead(source);
  const Palette palette = ReadDibPalette(source, head.dib);
  source.Seek(head.pixelOffset);
  // The fourth byte of a 32-bit pixel without bit masks is unused in a BMP file.
  return {InfoOf(head.dib), DecodeDibPixels(source, head.dib, palette, false)};
}

}  // namespace pagefold
