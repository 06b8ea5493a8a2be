#pragma once

#include "encoded_image.h"
#include "tiff_file.h"

namespace pagefold::pdflib {

// The two ways a TIFF's first image goes into the PDF: CCITT Group 4 data as it stands, and
// everything else decoded by libtiff and compressed again with Flate.
EncodedImage EmbedCcittG4(TiffFile& tiff);
EncodedImage EmbedDecodedSamples(TiffFile& tiff);

// Width and height of the current directory, checked against the size limits.
struct TiffSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
TiffSize ReadTiffSize(TiffFile& tiff);

}  // namespace pagefold::pdflib
