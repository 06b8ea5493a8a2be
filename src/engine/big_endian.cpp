#include "engine/big_endian.h"

namespace pagefold {

std::string IntToBigEndianBytes(std::int32_t value, int hexDigits) {
  const auto bits = static_cast<std::uint32_t>(value);
  // Formatting a 32-bit number never needs more than 8 digits; more only add leading zeros.
  const int byteCount = hexDigits / 2;
  std::string bytes(static_cast<std::size_t>(byteCount), '\0');
  for (int i = 0; i < byteCount; ++i) {
    const int shift = 8 * (byteCount - 1 - i);
    bytes[static_cast<std::size_t>(i)] =
        shift < 32 ? static_cast<char>((bits >> shift) & 0xFF) : '\0';
  }
  return bytes;
}

bool WriteBigEndian(std::FILE* file, std::int32_t value, int hexDigits) {
  for (const char byte : IntToBigEndianBytes(value, hexDigits)) {
    if (std::fputc(static_cast<unsigned char>(byte), file) == EOF) {
      return false;
    }
  }
  return true;
}

}  // namespace pagefold
