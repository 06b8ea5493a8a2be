#pragma once

#include <cstdint>
#include <string>

#include "pdf_error.h"

namespace pagefold::pdflib {

// Sizes computed from file headers go through these so that a lying header cannot wrap around.
inline std::uint64_t CheckedMultiply(std::uint64_t a, std::uint64_t b, const char* what) {
  std::uint64_t result = 0;
  if (__builtin_mul_overflow(a, b, &result)) {
    throw PdfError(std::string("size overflow in ") + what);
  }
  return result;
}

inline std::uint64_t CheckedAdd(std::uint64_t a, std::uint64_t b, const char* what) {
  std::uint64_t result = 0;
  if (__builtin_add_overflow(a, b, &result)) {
    throw PdfError(std::string("size overflow in ") + what);
  }
  return result;
}

// Largest side of an image we accept; PDF readers refuse far smaller images anyway.
inline constexpr std::uint32_t kMaxImageSide = 1u << 20;
// Largest amount of decoded sample data we hold for one image (1 GiB).
inline constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 30;

}  // namespace pagefold::pdflib
