#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pagefold {

// The integer as `hexDigits` / 2 bytes, most significant first (300 and 8 give 00 00 01 2C);
// a negative number gives its two's complement.
std::string IntToBigEndianBytes(std::int32_t value, int hexDigits);

// Writes IntToBigEndianBytes at the stream's current position; false when a write fails.
bool WriteBigEndian(std::FILE* file, std::int32_t value, int hexDigits);

}  // namespace pagefold
