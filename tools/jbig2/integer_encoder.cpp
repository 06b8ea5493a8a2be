#include "jbig2/integer_encoder.h"

#include <array>
#include <cstdlib>

namespace pagefold::jbig2 {
namespace {

struct IntegerRange {
  std::uint32_t prefixBits;  // the range's prefix after the sign, most significant bit first
  int prefixLength;
  int valueBits;  // bits of (magnitude - low)
  std::uint32_t low;
};

// T.88 Table A.1: the ranges of the arithmetic integer coding.
constexpr std::array<IntegerRange, 6> kRanges = {{
    {0b0, 1, 2, 0},
    {0b10, 2, 4, 4},
    {0b110, 3, 6, 20},
    {0b1110, 4, 8, 84},
    {0b11110, 5, 12, 340},
    {0b11111, 5, 32, 4436},
}};

const IntegerRange& RangeOf(std::uint32_t magnitude) {
  for (std::size_t i = 0; i + 1 < kRanges.size(); ++i) {
    if (magnitude < kRanges[i + 1].low) {
      return kRanges[i];
    }
  }
  return kRanges.back();
}

}  // namespace

void IntegerEncoder::EncodeBit(MqEncoder& coder, int bit) {
  coder.Encode(contexts_[prev_], bit);
  // A.2: PREV keeps the last eight bits with its top bit set once more than eight were coded.
  if (prev_ < 256) {
    prev_ = (prev_ << 1) | static_cast<std::uint32_t>(bit);
  } else {
    prev_ = ((((prev_ << 1) | static_cast<std::uint32_t>(bit)) & 511) | 256);
  }
}

void IntegerEncoder::Encode(MqEncoder& coder, std::int32_t value) {
  prev_ = 1;
  const std::uint32_t magnitude =
      static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(value)));
  const IntegerRange& range = RangeOf(magnitude);
  EncodeBit(coder, value < 0 ? 1 : 0);
  for (int i = range.prefixLength - 1; i >= 0; --i) {
    EncodeBit(coder, static_cast<int>((range.prefixBits >> i) & 1));
  }
  const std::uint32_t offset = magnitude - range.low;
  for (int i = range.valueBits - 1; i >= 0; --i) {
    EncodeBit(coder, static_cast<int>((offset >> i) & 1));
  }
}

void IntegerEncoder::EncodeOob(MqEncoder& coder) {
  prev_ = 1;
  EncodeBit(coder, 1);
  EncodeBit(coder, 0);
  EncodeBit(coder, 0);
  EncodeBit(coder, 0);
}

void SymbolIdEncoder::Encode(MqEncoder& coder, std::uint32_t id) {
  std::uint32_t prev = 1;
  for (int i = codeLength_ - 1; i >= 0; --i) {
    const auto bit = static_cast<int>((id >> i) & 1);
    coder.Encode(contexts_[prev], bit);
    prev = (prev << 1) | static_cast<std::uint32_t>(bit);
  }
}

int SymbolCodeLength(std::uint32_t symbolCount) {
  int length = 0;
  while ((std::uint64_t{1} << length) < symbolCount) {
    ++length;
  }
  return length;
}

}  // namespace pagefold::jbig2
