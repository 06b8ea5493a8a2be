#include "tiff_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "checked_math.h"
#include "pdf_error.h"
#include "util/unique_handles.h"

namespace pagefold::pdflib {

// A lying header must not make libtiff allocate more than we would ever decode.
TiffFile::TiffFile(const std::string& path)
    : path_(path), tiff_(path, "r", static_cast<tmsize_t>(kMaxDecodedBytes)) {
  if (!tiff_.Get()) {
    // A file that cannot be opened at all is named with the system's reason.
    if (!UniqueFile(std::fopen(path.c_str(), "rb"))) {
      throw PdfError("cannot open the image file '" + path +
                     "': " + std::system_category().message(errno));
    }
    Fail("cannot be read");
  }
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
