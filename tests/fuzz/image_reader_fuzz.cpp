// libFuzzer target for one image reader: the input is written to a file with the extension
// that the build gives, then probed and decoded the way a conversion would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image_reader.h"

#ifndef PAGEFOLD_FUZZ_EXTENSION
#error "PAGEFOLD_FUZZ_EXTENSION must name the file extension to fuzz"
#endif

namespace {

const std::string& FuzzFilePath() {
  static const std::string path =
      "/dev/shm/pagefold-fuzz-" + std::to_string(getpid()) + "." + PAGEFOLD_FUZZ_EXTENSION;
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
  for (int index : {0, 1}) {
    if (const auto info = pagefold::ReadImageInfo(path, index)) {
      (void)pagefold::DecodeImage(path, index);
    }
  }
  return 0;
}
