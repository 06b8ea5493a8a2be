/*
 * Loads the first image of a TIFF file as an EncodedImage. LoadTiffImage reads the compression tag
 * and chooses between passing CCITT Group 4 data through unchanged and decoding the samples.
 * ReadTiffSize checks the dimensions, and every failure goes through TiffFile::Fail.
 */
#include "tiff_image.h"
#include "checked_math.h"

namespace pagefold::pdflib {

TiffSize ReadTiffSize(TiffFile& tiff) {
  TiffSize size;
  if (!TIFFGetField(tiff.Get(), TIFFTAG_IMAGEWIDTH, &size.width) ||
      !TIFFGetField(tiff.Get(), TIFFTAG_IMAGELENGTH, &size.height) || size.width == 0 ||
      size.height == 0) {
    tiff.Fail("has no image size");
  }
  // Each side is checked separately against kMaxImageSide, after zero sizes have already been
  // rejected.
  if (size.width > kMaxImageSide || size.height > kMaxImageSide) {
    tiff.Fail("is too large");
  }
  return size;
}

EncodedImage LoadTiffImage(const std::string& path) {
  TiffFile tiff(path);
  std::uint16_t compression = COMPRESSION_NONE;
  // A file without the tag gets libtiff's default, so uncompressed files take the decoding path.
  TIFFGetFieldDefaulted(tiff.Get(), TIFFTAG_COMPRESSION, &compression);
  return compression == COMPRESSION_CCITTFAX4 ? EmbedCcittG4(tiff) : EmbedDecodedSamples(tiff);
}

}  // namespace pagefold::pdflib
