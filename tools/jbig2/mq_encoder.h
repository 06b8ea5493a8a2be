#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pagefold::jbig2 {

struct QeEntry {
  std::uint16_t qe;
  std::uint8_t nextIfMps;
  std::uint8_t nextIfLps;
  std::uint8_t switchMps;
};

// T.88 Table E.1: probability estimates and state transitions.
inline constexpr std::array<QeEntry, 47> kQeTable = {{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
}};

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

  // The common case - the more probable symbol with no renormalisation (E.2.6) - is inline.
  void Encode(MqContext& context, int bit) {
    const std::uint32_t qe = kQeTable[context.index].qe;
    if (bit == context.mps && ((a_ - qe) & 0x8000) != 0) {
      a_ -= qe;
      c_ += qe;
      return;
    }
    EncodeRenormalising(context, bit);
  }
  // `count` equal bits in one context, coded as Encode() would code them one by one; a run of
  // more probable symbols takes one step per renormalisation instead of one per bit.
  void EncodeRun(MqContext& context, int bit, std::uint32_t count);
  std::vector<std::uint8_t> Finish();

 private:
  void EncodeRenormalising(MqContext& context, int bit);
  void Renormalise();
  void ByteOut();

  std::uint32_t a_ = 0x8000;
  std::uint32_t c_ = 0;
  int ct_ = 12;
  // out_[0] is the byte before the first output byte (BPST - 1 in E.2.8); it is never emitted.
  std::vector<std::uint8_t> out_;
};

}  // namespace pagefold::jbig2
