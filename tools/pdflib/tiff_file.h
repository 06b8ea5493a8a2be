#pragma once

#include <tiffio.h>

#include <string>

#include "image/tiff_handle.h"

namespace pagefold::pdflib {

// An open TIFF file whose libtiff errors end up in the library's error message.
class TiffFile {
 public:
  // Opens the file and reads its first directory; throws PdfError naming the file.
  explicit TiffFile(const std::string& path);

  TIFF* Get() const { return tiff_.Get(); }
  const std::string& Path() const { return path_; }

  // The first error libtiff reported since the last call, or "" when there was none.
  std::string TakeError() { return tiff_.TakeError(); }

  // Throws PdfError "the TIFF file '<path>' <problem>", adding libtiff's own error if any.
  [[noreturn]] void Fail(const std::string& problem);

 private:
  std::string path_;
  TiffHandle tiff_;
};

}  // namespace pagefold::pdflib
