/*
 * Computes SHA-256 incrementally. Update buffers partial 64-byte blocks in block_, compresses full
 * blocks straight from the caller's span, and counts every byte in messageBytes_. Finish pads the
 * tail, compresses the last one or two blocks and reads the eight state words out big-endian.
 * HexText turns the 32-byte digest into 64 lower-case digits, and Sha256Hex chains these calls for
 * data already in memory. One object hashes one message: Finish resets blockFill_ but leaves
 * state_ and messageBytes_ at their final values, so later calls do not start a new message.
 */
#include "store/sha256.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pagefold {
namespace {

// FIPS 180-4, 4.2.2: the first 32 bits of the fractional parts of the cube roots of the first 64
// primes.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// FIPS 180-4, 5.3.3: the first 32 bits of the fractional parts of the square roots of the first
// eight primes.
constexpr std::array<std::uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The functions of FIPS 180-4, 4.1.2.
constexpr std::uint32_t Choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // Each bit of x picks the bit of y where it is 1 and of z where it is 0; for x=1100, y=1010,
  // z=0110 this gives 1000 ^ 0010 = 1010.
  return (x & y) ^ (~x & z);
}
constexpr std::uint32_t Majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  // Each result bit is the value held by at least two of the three inputs; x=1100, y=1010, z=0110
  // gives 1110.
  return (x & y) ^ (x & z) ^ (y & z);
}
constexpr std::uint32_t BigSigma0(std::uint32_t x) {
  return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
constexpr std::uint32_t BigSigma1(std::uint32_t x) {
  return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
constexpr std::uint32_t SmallSigma0(std::uint32_t x) {
  // The last term is a shift, not a rotation: the low bits of x are dropped rather than wrapped to
  // the top.
  return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t SmallSigma1(std::uint32_t x) {
  return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

}  // namespace

Sha256::Sha256() : state_(kInitialState) {}

void Sha256::CompressBlock(const std::uint8_t* block) {
  // FIPS 180-4, 6.2.2: the message schedule, then 64 rounds over the working variables.
  std::uint32_t schedule[64];
  for (int t = 0; t < 16; ++t) {
    // Reads sixteen big-endian words, so bytes 01 02 03 04 become 0x01020304 whatever the host's
    // byte order.
    schedule[t] = (static_cast<std::uint32_t>(block[4 * t]) << 24) |
                  (static_cast<std::uint32_t>(block[4 * t + 1]) << 16) |
                  (static_cast<std::uint32_t>(block[4 * t + 2]) << 8) |
                  static_cast<std::uint32_t>(block[4 * t + 3]);
  }
  for (int t = 16; t < 64; ++t) {
    // Each later word mixes four earlier ones; the additions wrap modulo 2^32 because the operands
    // are unsigned 32-bit.
    schedule[t] = SmallSigma1(schedule[t - 2]) + schedule[t - 7] + SmallSigma0(schedule[t - 15]) +
                  schedule[t - 16];
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  // The working variables shift down one place per round; only a and e take newly computed values.
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 = h + BigSigma1(e) + Choose(e, f, g) + kRoundConstants[t] + schedule[t];
    const std::uint32_t t2 = BigSigma0(a) + Majority(a, b, c);
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding rather than assigning chains this block onto the hash of all earlier ones.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  // Counted up front, whichever path below takes the bytes, because Finish encodes this total in
  // the padding.
  messageBytes_ += bytes.size();
  while (!bytes.empty()) {
    // With nothing buffered, a whole block is compressed directly from the caller's data, skipping
    // the copy into block_.
    if (blockFill_ == 0 && bytes.size() >= block_.size()) {
      CompressBlock(bytes.data());
      bytes = bytes.subspan(block_.size());
      continue;
    }
    // Otherwise fills the buffer as far as the input allows: with 60 bytes buffered and 10
    // arriving, 4 complete the block and the other 6 start the next one.
    const std::size_t take = std::min(block_.size() - blockFill_, bytes.size());
    std::memcpy(block_.data() + blockFill_, bytes.data(), take);
    blockFill_ += take;
    bytes = bytes.subspan(take);
    if (blockFill_ == block_.size()) {
      CompressBlock(block_.data());
      blockFill_ = 0;
    }
  }
}

std::array<std::uint8_t, 32> Sha256::Finish() {
  // A 1 bit, zeros up to 56 bytes into the last block, then the message length in bits as a
  // big-endian 64-bit number.
  const std::uint64_t messageBits = messageBytes_ * 8;
  // The 0x80 byte always fits, because blockFill_ is below 64 after every Update.
  block_[blockFill_++] = 0x80;
  // Past 56 bytes the 8-byte length no longer fits, so this block is zero-filled and compressed,
  // and the length goes into a fresh block; 60 buffered bytes plus the 0x80 make 61.
  if (blockFill_ > 56) {
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockFill_), block_.end(), 0);
    CompressBlock(block_.data());
    blockFill_ = 0;
  }
  std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockFill_), block_.begin() + 56, 0);
  for (int i = 0; i < 8; ++i) {
    // Most significant byte first: i=0 shifts by 56 and i=7 by 0.
    block_[56 + i] = static_cast<std::uint8_t>(messageBits >> (56 - 8 * i));
  }
  CompressBlock(block_.data());
  blockFill_ = 0;
  std::array<std::uint8_t, 32> digest{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Each state word becomes four big-endian bytes, so eight words fill the 32-byte digest.
      digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
  }
  return digest;
}

std::string HexText(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t byte : bytes) {
    // High nibble first, so the byte 0x3c becomes "3c".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return HexText(hash.Finish());
}

}  // namespace pagefold
