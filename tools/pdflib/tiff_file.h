#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <memory>
#include <string>

namespace pagefold::pdflib {

// An open TIFF file whose libtiff errors are collected instead of printed, so that they can end
// up in the library's error message. Warnings are dropped.
class TiffFile {
 public:
  // Opens the file and reads its first directory; throws PdfError naming the file.
  explicit TiffFile(const std::string& path);

  TIFF* Get() const { return tiff_.get(); }
  const std::string& Path() const { return path_; }

  // The first error libtiff reported since the last call, or "" when there was none.
  std::string TakeError();

  // Throws PdfError "the TIFF file '<path>' <problem>", adding libtiff's own error if any.
  [[noreturn]] void Fail(const std::string& problem);

 private:
  struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
  };
  struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
  };

  static int OnError(TIFF*, void* userData, const char* module, const char* format, va_list args);
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

  std::string path_;
  // On the heap so that libtiff's pointer to it stays valid if this object moves.
  std::unique_ptr<std::string> error_ = std::make_unique<std::string>();
  std::unique_ptr<TIFF, TiffCloser> tiff_;
};

}  // namespace pagefold::pdflib
