// CCITT Group 4 strips of a TIFF go into the PDF as they are coded, as CCITTFaxDecode streams
// (ISO 32000-1 7.4.6, table 11).
//
// Each TIFF strip is coded on its own: its first row refers to an imaginary white row, not to
// the last row of the strip above (TIFF 6.0 section 11). Strips therefore cannot be joined into
// one stream without decoding them, so an image of several strips becomes one image XObject per
// strip, placed edge to edge. Writers that want one XObject per page write one strip.
#include <algorithm>
#include <vector>

#include "checked_math.h"
#include "tiff_image.h"

namespace pagefold::pdflib {
namespace {

// FillOrder 2 stores the first pixel in the lowest bit; PDF's filter reads the highest first.
void ReverseBitsInEachByte(std::string& data) {
  for (char& c : data) {
    auto b = static_cast<std::uint8_t>(c);
    b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    c = static_cast<char>(b);
  }
}

// Decodes the strip with libtiff only to prove that its data is sound G4; the result is dropped.
void CheckStripDecodes(TiffFile& tiff, tstrip_t strip, std::uint32_t rows, std::uint32_t width,
                       std::vector<std::uint8_t>& scratch) {
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
  const std::uint64_t expected = CheckedMultiply(rowBytes, rows, "a TIFF strip");
  if (expected > kMaxDecodedBytes) {
    tiff.Fail("has a strip that is too large");
  }
  scratch.resize(expected);
  const tmsize_t got =
      TIFFReadEncodedStrip(tiff.Get(), strip, scratch.data(), static_cast<tmsize_t>(expected));
  const std::string error = tiff.TakeError();
  if (got != static_cast<tmsize_t>(expected) || !error.empty()) {
    throw PdfError("the TIFF file '" + tiff.Path() + "' has damaged G4 data in strip " +
                   std::to_string(strip) + (error.empty() ? "" : " (" + error + ")"));
  }
}

}  // namespace

EncodedImage EmbedCcittG4(TiffFile& tiff) {
  TIFF* handle = tiff.Get();
  const TiffSize size = ReadTiffSize(tiff);
  std::uint16_t bitsPerSample = 1;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  std::uint32_t rowsPerStrip = size.height;
  TIFFGetFieldDefaulted(handle, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
  TIFFGetFieldDefaulted(handle, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetField(handle, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(handle, TIFFTAG_FILLORDER, &fillOrder);
  TIFFGetFieldDefaulted(handle, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (bitsPerSample != 1 || samplesPerPixel != 1) {
    tiff.Fail("has G4 compression but is not black and white");
  }
  if (TIFFIsTiled(handle)) {
    tiff.Fail("stores its G4 data in tiles");
  }
  if (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) {
    tiff.Fail("has G4 compression with an unusable photometric interpretation");
  }
  rowsPerStrip = std::min(rowsPerStrip == 0 ? size.height : rowsPerStrip, size.height);
  const tstrip_t stripCount = TIFFNumberOfStrips(handle);
  const std::uint64_t expectedStrips =
      (static_cast<std::uint64_t>(size.height) + rowsPerStrip - 1) / rowsPerStrip;
  if (stripCount != expectedStrips) {
    tiff.Fail("has a strip count that does not match its size");
  }
  // The coded "white" runs are pixel value 0 (TIFF 6.0 section 11). For min-is-white data that is
  // white, which is what the filter outputs by default; for min-is-black data value 0 is black,
  // so the filter must output the coded black runs as 1 (BlackIs1) to show white there.
  const bool blackIs1 = photometric == PHOTOMETRIC_MINISBLACK;

  EncodedImage image;
  image.width = size.width;
  image.height = size.height;
  std::vector<std::uint8_t> scratch;
  for (tstrip_t strip = 0; strip < stripCount; ++strip) {
    const std::uint32_t firstRow = strip * rowsPerStrip;
    const std::uint32_t rows = std::min(rowsPerStrip, size.height - firstRow);
    CheckStripDecodes(tiff, strip, rows, size.width, scratch);
    const std::uint64_t rawSize = TIFFGetStrileByteCount(handle, strip);
    if (rawSize == 0 || rawSize > kMaxDecodedBytes) {
      tiff.Fail("has a strip of unusable size");
    }
    ImageStream stream;
    stream.rows = rows;
    stream.data.resize(rawSize);
    if (TIFFReadRawStrip(handle, strip, stream.data.data(), static_cast<tmsize_t>(rawSize)) !=
        static_cast<tmsize_t>(rawSize)) {
      tiff.Fail("is truncated");
    }
    if (fillOrder == FILLORDER_LSB2MSB) {
      ReverseBitsInEachByte(stream.data);
    }
    stream.entries = "/ColorSpace/DeviceGray/BitsPerComponent 1/Filter/CCITTFaxDecode";
    stream.entries += "/DecodeParms<</K -1/Columns " + std::to_string(size.width) + "/Rows " +
                      std::to_string(rows) + "/BlackIs1 " + (blackIs1 ? "true" : "false") + ">>";
    image.streams.push_back(std::move(stream));
  }
  return image;
}

}  // namespace pagefold::pdflib
