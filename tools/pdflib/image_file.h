#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "util/unique_handles.h"

namespace pagefold::pdflib {

// The image file at `path` opened for reading; throws PdfError naming the file when it cannot be.
UniqueFile OpenImageFile(const std::string& path);

// The whole file in memory; throws PdfError naming the file when it cannot be read or is larger
// than maxBytes.
std::string ReadWholeFile(const std::string& path, std::uint64_t maxBytes);
// The same for a file opened by OpenImageFile, read from where it stands.
std::string ReadWholeFile(std::FILE* file, const std::string& path, std::uint64_t maxBytes);

// Big-endian reads with bounds checks over a file's bytes; a read past the end throws PdfError
// "<what> '<path>' is truncated", which is what a cut-off file looks like.
class ByteReader {
 public:
  ByteReader(std::string_view bytes, std::string what, std::string path)
      : bytes_(bytes), what_(std::move(what)), path_(std::move(path)) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ >= bytes_.size(); }

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::uint64_t U64();
  std::string_view Bytes(std::uint64_t count);
  void Skip(std::uint64_t count) { Bytes(count); }
  void Seek(std::size_t position);

  // Throws PdfError "<what> '<path>' <problem>".
  [[noreturn]] void Fail(const std::string& problem) const;

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::string what_;
  std::string path_;
};

}  // namespace pagefold::pdflib
