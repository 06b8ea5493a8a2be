#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pagefold::pdflib {

// One image XObject stream: the dictionary entries that describe its data (ColorSpace,
// BitsPerComponent, Filter, DecodeParms, Decode) and the data exactly as it goes into the file.
struct ImageStream {
  std::uint32_t rows = 0;
  std::string entries;
  std::string data;
};

// An image ready to be written: its pixel size and one stream, or for a TIFF made of several
// independently coded G4 strips, one stream per strip from top to bottom.
struct EncodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<ImageStream> streams;
  // JBIG2 segments shared by the page's segments (page association 0), written as the
  // JBIG2Globals stream and referred to from the image's DecodeParms; empty when there are none.
  // Images with the same globals share one stream.
  std::string jbig2Globals;
};

// The loaders; each checks the file's structure and throws PdfError naming the file when it is
// unreadable, truncated or not what its type promises.
EncodedImage LoadJpegImage(const std::string& path);
EncodedImage LoadJpxImage(const std::string& path);
EncodedImage LoadTiffImage(const std::string& path);
// JBIG2 files: jbig2_file.h.

}  // namespace pagefold::pdflib
