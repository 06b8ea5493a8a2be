/*
 * Collects the bytes of JBIG2 headers in one growing vector. U16 and U32 are built from U8 calls,
 * high byte first. S8 stores the bit pattern of a signed byte. Data lets the bytes be read in
 * place, while Take moves the buffer out, leaving the writer's vector in a moved-from state.
 */
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pagefold::jbig2 {

// Appends the big-endian integers and byte runs that JBIG2 headers are made of (T.88 7.1).
class ByteWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value >> 8));
    U8(static_cast<std::uint8_t>(value));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value >> 16));
    U16(static_cast<std::uint16_t>(value));
  }
  void S8(signed char value) { U8(static_cast<std::uint8_t>(value)); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

  const std::vector<std::uint8_t>& Data() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace pagefold::jbig2
