// libFuzzer target for one of the PDF library's image loaders: the input is written to a file,
// loaded as the image type that the build gives, then placed on a page and the document ended,
// so that the writing of the loaded data runs too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "document.h"
#include "pdf_error.h"

#ifndef PAGEFOLD_FUZZ_IMAGETYPE
#error "PAGEFOLD_FUZZ_IMAGETYPE must name the image type to fuzz"
#endif

namespace {

const std::string& FuzzFilePath() {
  static const std::string path =
      "/dev/shm/pagefold-fuzz-pdflib-" + std::to_string(getpid()) + "." PAGEFOLD_FUZZ_IMAGETYPE;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = FuzzFilePath();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  // Only the library's own errors are expected; anything else escaping is a finding.
  try {
    pagefold::pdflib::Document document;
    document.Begin("/dev/null", "");
    const int image = document.LoadImage(PAGEFOLD_FUZZ_IMAGETYPE, path, "");
    document.BeginPage(595, 842, "");
    document.FitImage(image, 0, 0, "boxsize={595 842} fitmethod=meet");
    document.EndPage("");
    document.End("");
  } catch (const pagefold::pdflib::PdfError&) {
  }
  return 0;
}
