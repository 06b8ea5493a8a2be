#pragma once

#include <cstdint>
#include <span>

namespace pagefold {

// A file packed into the program at build time (tools/qxstore-pack).
struct CarriedFile {
  const char* dataFile;
  const char* softVer;
  std::span<const std::uint8_t> storedData;
};

}  // namespace pagefold
