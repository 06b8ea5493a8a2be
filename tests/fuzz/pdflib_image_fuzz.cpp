// libFuzzer target for one of the PDF library's image loaders: the input is written to a file,
// loaded as the image type that the build gives, then placed on a page and the document ended,
// so that the writing of the loaded data runs too.
#include <cstdint>
#include <string>

#include "document.h"
#include "fuzz_input_file.h"
#include "pdf_error.h"

#ifndef PAGEFOLD_FUZZ_IMAGETYPE
#error "PAGEFOLD_FUZZ_IMAGETYPE must name the image type to fuzz"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path =
      pagefold::fuzz::WriteInputFile("pdflib", PAGEFOLD_FUZZ_IMAGETYPE, data, size);
  if (path.empty()) {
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
