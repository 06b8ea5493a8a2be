#pragma once

#include <cstdint>
#include <string>

// Little-endian fields for the fixture files that tests build byte by byte (BMP, PCX, TGA, ICO,
// TIFF headers).
namespace pagefold::testing {

inline std::string Le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

inline std::string Le32(std::uint32_t value) {
  return Le16(value & 0xFFFF) + Le16(value >> 16);
}

}  // namespace pagefold::testing
