#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pagefold {

// SHA-256 as FIPS 180-4 defines it. The packer and the deployment use it to tell whether a tool
// on disk holds exactly the bytes that the program carries.
class Sha256 {
 public:
  Sha256();

  void Update(std::span<const std::uint8_t> bytes);
  // Pads the message (FIPS 180-4, 5.1.1) and returns the digest; the object is spent afterwards.
  std::array<std::uint8_t, 32> Finish();

 private:
  void CompressBlock(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t blockFill_ = 0;
  std::uint64_t messageBytes_ = 0;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
// Two lower-case hexadecimal digits per byte.
std::string HexText(std::span<const std::uint8_t> bytes);

}  // namespace pagefold
