#include "tiff_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "checked_math.h"
#include "pdf_error.h"

namespace pagefold::pdflib {

int TiffFile::OnError(TIFF*, void* userData, const char*, const char* format, va_list args) {
  auto* error = static_cast<std::string*>(userData);
  if (error->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *error = buffer;
  }
  return 1;
}

TiffFile::TiffFile(const std::string& path) : path_(path) {
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) {
    throw PdfError("out of memory opening '" + path + "'");
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffFile::OnError, error_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffFile::OnWarning, nullptr);
  // A lying header must not make libtiff allocate more than we would ever decode.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxDecodedBytes));
  tiff_.reset(TIFFOpenExt(path.c_str(), "r", options.get()));
  if (!tiff_) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) {
      throw PdfError("cannot open the image file '" + path + "': " + std::strerror(errno));
    }
    std::fclose(probe);
    Fail("cannot be read");
  }
}

std::string TiffFile::TakeError() {
  std::string error;
  error.swap(*error_);
  return error;
}

void TiffFile::Fail(const std::string& problem) {
  std::string message = "the TIFF file '" + path_ + "' " + problem;
  const std::string error = TakeError();
  if (!error.empty()) {
    message += " (" + error + ")";
  }
  throw PdfError(message);
}

}  // namespace pagefold::pdflib
