// TIFF images that are not G4 (uncompressed, LZW, PackBits, Deflate, G3, JPEG, palette, ...) are
// decoded by libtiff and written as FlateDecode samples. Black-and-white and 8-bit grey or RGB
// strips keep their samples; every other layout goes through libtiff's RGBA reader.
#include <optional>
#include <vector>

#include "checked_math.h"
#include "flate.h"
#include "tiff_image.h"

namespace pagefold::pdflib {
namespace {

struct SampleLayout {
  int bitsPerComponent = 8;
  int components = 3;
  bool invert = false;  // min-is-white grey: 0 is white
};

// The layout when the rows can be copied as libtiff decodes them, or nothing.
std::optional<SampleLayout> DirectLayout(TIFF* tiff) {
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t photometric = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || TIFFIsTiled(tiff) ||
      planar != PLANARCONFIG_CONTIG) {
    return std::nullopt;
  }
  const bool grey = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  if (grey && samples == 1 && (bits == 1 || bits == 8)) {
    return SampleLayout{bits, 1, photometric == PHOTOMETRIC_MINISWHITE};
  }
  if (photometric == PHOTOMETRIC_RGB && samples == 3 && bits == 8) {
    return SampleLayout{8, 3, false};
  }
  return std::nullopt;
}

std::string DeflateScanlines(TiffFile& tiff, std::uint32_t height) {
  const tmsize_t lineSize = TIFFScanlineSize(tiff.Get());
  if (lineSize <= 0) {
    tiff.Fail("has an unusable row size");
  }
  // Strips may share their compressed data, so a small file can stand for any amount of rows.
  if (CheckedMultiply(static_cast<std::uint64_t>(lineSize), height, "a TIFF image") >
      kMaxDecodedBytes) {
    tiff.Fail("is too large to decode");
  }
  std::vector<char> line(static_cast<std::size_t>(lineSize));
  Deflater deflater;
  for (std::uint32_t row = 0; row < height; ++row) {
    if (TIFFReadScanline(tiff.Get(), line.data(), row, 0) < 0) {
      tiff.Fail("has damaged data in row " + std::to_string(row));
    }
    deflater.Add({line.data(), line.size()});
  }
  return deflater.Finish();
}

std::string DeflateFromRgba(TiffFile& tiff, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = CheckedMultiply(width, height, "a TIFF image");
  if (CheckedMultiply(pixels, 4, "a TIFF image") > kMaxDecodedBytes) {
    tiff.Fail("is too large to decode");
  }
  std::vector<std::uint32_t> raster(pixels);
  if (!TIFFReadRGBAImageOriented(tiff.Get(), width, height, raster.data(), ORIENTATION_TOPLEFT,
                                 1)) {
    tiff.Fail("cannot be decoded");
  }
  Deflater deflater;
  std::string row(static_cast<std::size_t>(width) * 3, '\0');
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t* source = raster.data() + static_cast<std::size_t>(y) * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<char>(TIFFGetR(source[x]));
      row[3 * x + 1] = static_cast<char>(TIFFGetG(source[x]));
      row[3 * x + 2] = static_cast<char>(TIFFGetB(source[x]));
    }
    deflater.Add(row);
  }
  return deflater.Finish();
}

}  // namespace

EncodedImage EmbedDecodedSamples(TiffFile& tiff) {
  const TiffSize size = ReadTiffSize(tiff);
  const std::optional<SampleLayout> direct = DirectLayout(tiff.Get());
  const SampleLayout layout = direct.value_or(SampleLayout{});
  ImageStream stream;
  stream.rows = size.height;
  stream.data =
      direct ? DeflateScanlines(tiff, size.height) : DeflateFromRgba(tiff, size.width, size.height);
  stream.entries = layout.components == 1 ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB";
  stream.entries += "/BitsPerComponent " + std::to_string(layout.bitsPerComponent);
  stream.entries += "/Filter/FlateDecode";
  if (layout.invert) {
    stream.entries += "/Decode[1 0]";
  }
  EncodedImage image;
  image.width = size.width;
  image.height = size.height;
  image.streams.push_back(std::move(stream));
  return image;
}

}  // namespace pagefold::pdflib
