/*
 * Opens and reads image files and parses their bytes: OpenImageFile and ReadWholeFile turn open
 * and read failures into PdfError naming the path, with a size cap checked as each 64 KiB block
 * arrives. ByteReader walks a view over those bytes; every read goes through Bytes, so a read past
 * the end fails as truncated.
 */
#include "image_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "pdf_error.h"

namespace pagefold::pdflib {

UniqueFile OpenImageFile(const std::string& path) {
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw PdfError("cannot open the image file '" + path +
                   "': " + std::system_category().message(errno));
  }
  return file;
}

std::string ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
  const UniqueFile file = OpenImageFile(path);
  return ReadWholeFile(file.get(), path, maxBytes);
}

std::string ReadWholeFile(std::FILE* file, const std::string& path, std::uint64_t maxBytes) {
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // The cap is tested before appending, so reading stops once the total would pass maxBytes and
    // no more than maxBytes bytes are ever held.
    if (bytes.size() + got > maxBytes) {
      throw PdfError("the image file '" + path + "' is too large");
    }
    bytes.append(buffer, got);
  }
  if (std::ferror(file)) {
    throw PdfError("cannot read the image file '" + path +
                   "': " + std::system_category().message(errno));
  }
  return bytes;
}

void ByteReader::Fail(const std::string& problem) const {
  throw PdfError(what_ + " '" + path_ + "' " + problem);
}

std::string_view ByteReader::Bytes(std::uint64_t count) {
  if (count > Remaining()) {
    Fail("is truncated");
  }
  const std::string_view out = bytes_.substr(position_, count);
  position_ += count;
  return out;
}

// Seeking exactly to the end is allowed and leaves Remaining at zero; only a position beyond the
// size fails as truncated.
void ByteReader::Seek(std::size_t position) {
  if (position > bytes_.size()) {
    Fail("is truncated");
  }
  position_ = position;
}

std::uint8_t ByteReader::U8() {
  return static_cast<std::uint8_t>(Bytes(1)[0]);
}

std::uint16_t ByteReader::U16() {
  const std::string_view b = Bytes(2);
  // The first byte is the high one: bytes 0x12 0x34 give 0x1234.
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[0]) << 8) |
                                    static_cast<std::uint8_t>(b[1]));
}

std::uint32_t ByteReader::U32() {
  // Built from two reads of half the width, high half first: bytes 00 01 00 02 read as 0x00010002.
  const std::uint32_t high = U16();
  return (high << 16) | U16();
}

std::uint64_t ByteReader::U64() {
  const std::uint64_t high = U32();
  return (high << 32) | U32();
}

}  // namespace pagefold::pdflib
