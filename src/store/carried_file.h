#pragma once

#include <cstdint>
#include <span>

namespace pagefold {

// A file packed into the program at build time (tools/qxstore-pack).
struct CarriedFile {
  const char* dataFile;
  // SHA-256 of the file as 64 lower-case hexadecimal digits; deployed copies are recorded and
  // checked against it.
  const char* contentDigest;
  std::span<const std::uint8_t> storedData;
};

}  // namespace pagefold
