// libFuzzer target for one image reader: the input is written to a file with the extension
// that the build gives, then its first two images are read through one source, parameters and
// then pixels, the way a conversion reads them.
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "image/image_errors.h"
#include "image/image_source.h"

#ifndef PAGEFOLD_FUZZ_EXTENSION
#error "PAGEFOLD_FUZZ_EXTENSION must name the file extension to fuzz"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path =
      pagefold::fuzz::WriteInputFile("reader", PAGEFOLD_FUZZ_EXTENSION, data, size);
  if (path.empty()) {
    return 0;
  }
  pagefold::ImageSource source(path);
  for (int index : {0, 1}) {
    try {
      source.ReadInfoOrRaise(index);
      (void)source.DecodeOrRaise(index);
    } catch (const pagefold::ImageReadError&) {
    }
  }
  return 0;
}
