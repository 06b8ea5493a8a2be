#pragma once

#include <cstdint>
#include <vector>

namespace pagefold::jbig2 {

// Adaptive probability state of one arithmetic coding context (T.88 E.2.4): an index into the Qe
// table and the current more probable symbol. All contexts start at index 0 with MPS 0.
struct MqContext {
  std::uint8_t index = 0;
  std::uint8_t mps = 0;
};

// The MQ arithmetic encoder of T.88 Annex E. Bits are coded one at a time against a context chosen
// by the caller; Finish() flushes the coder and returns the coded bytes ending with the 0xFF 0xAC
// marker (E.2.9).
class MqEncoder {
 public:
  MqEncoder();

  void Encode(MqContext& context, int bit);
  std::vector<std::uint8_t> Finish();

 private:
  void Renormalise();
  void ByteOut();

  std::uint32_t a_ = 0x8000;
  std::uint32_t c_ = 0;
  int ct_ = 12;
  // out_[0] is the byte before the first output byte (BPST - 1 in E.2.8); it is never emitted.
  std::vector<std::uint8_t> out_;
};

}  // namespace pagefold::jbig2
