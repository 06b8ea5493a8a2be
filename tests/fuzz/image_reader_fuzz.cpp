// libFuzzer target for one image reader: the input is written to a file with the extension
// that the build gives, then probed and decoded the way a conversion would.
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "image/image_reader.h"

#ifndef PAGEFOLD_FUZZ_EXTENSION
#error "PAGEFOLD_FUZZ_EXTENSION must name the file extension to fuzz"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path =
      pagefold::fuzz::WriteInputFile("reader", PAGEFOLD_FUZZ_EXTENSION, data, size);
  if (path.empty()) {
    return 0;
  }
  for (int index : {0, 1}) {
    if (const auto info = pagefold::ReadImageInfo(path, index)) {
      (void)pagefold::DecodeImage(path, index);
    }
  }
  return 0;
}
