#pragma once

#include <cstdint>
#include <vector>

#include "jbig2/mq_encoder.h"

namespace pagefold::jbig2 {

// One arithmetic integer coding procedure IAx of T.88 Annex A.2 (IADH, IADW, IAEX, IADT, ...):
// a sign, a unary range prefix and the offset within the range, each bit in a context chosen by
// the bits before it. Each procedure keeps its own 512 contexts.
class IntegerEncoder {
 public:
  IntegerEncoder() : contexts_(512) {}

  // Any value whose magnitude fits the widest range (4436 + 2^32 - 1); the sign of zero is +.
  void Encode(MqEncoder& coder, std::int32_t value);
  // The out-of-band value, coded as negative zero (A.3).
  void EncodeOob(MqEncoder& coder);

 private:
  void EncodeBit(MqEncoder& coder, int bit);

  std::vector<MqContext> contexts_;
  std::uint32_t prev_ = 1;
};

// The symbol ID coding procedure IAID of T.88 A.3: a fixed number of bits, each in a context made
// of the bits before it.
class SymbolIdEncoder {
 public:
  explicit SymbolIdEncoder(int codeLength)
      : codeLength_(codeLength), contexts_(std::size_t{1} << (codeLength + 1)) {}

  void Encode(MqEncoder& coder, std::uint32_t id);

 private:
  int codeLength_;
  std::vector<MqContext> contexts_;
};

// SBSYMCODELEN: the number of bits for symbol IDs 0 .. count - 1, ceil(log2(count)).
int SymbolCodeLength(std::uint32_t symbolCount);

}  // namespace pagefold::jbig2
