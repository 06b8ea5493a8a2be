#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/unique_handles.h"

namespace pagefold::pdflib {

// The file layer of ISO 32000-1 section 7.5: header, numbered indirect objects written one after
// another as they are finished, and at the end the cross-reference table and trailer. Only the
// byte offset of each object is kept, so memory does not grow with the content.
class PdfWriter {
 public:
  // Creates (or replaces) the file and writes the header.
  explicit PdfWriter(const std::string& path);

  // Hands out the next object number; the object may be written later, in any order.
  std::uint32_t Reserve();

  // Writes "n 0 obj <body> endobj".
  void WriteObject(std::uint32_t number, std::string_view body);
  // Writes a stream object: the dictionary (without << >>, /Length is added) and its data.
  void WriteStream(std::uint32_t number, std::string_view dictionaryEntries, std::string_view data);

  // Cross-reference table and trailer; every reserved object must have been written. Closes the
  // file after its bytes reached the disk (a regular file is synced), so that success means the
  // whole file is there. trailerEntries holds /Root, /Info and /ID.
  void Finish(std::string_view trailerEntries);

  // Why writing failed ("" while it has not): after a failure nothing more can be written.
  const std::string& Failure() const { return failure_; }

 private:
  void Write(std::string_view bytes);
  [[noreturn]] void FailWriting(int error);
  void BeginObject(std::uint32_t number);

  UniqueFile file_;
  std::string path_;
  std::string failure_;
  std::uint64_t offset_ = 0;
  // offsets_[n - 1] is the position of object n; 0 until it is written.
  std::vector<std::uint64_t> offsets_;
};

}  // namespace pagefold::pdflib
