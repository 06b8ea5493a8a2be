#include "jbig2/mq_encoder.h"

#include <array>

namespace pagefold::jbig2 {
namespace {

struct QeEntry {
  std::uint16_t qe;
  std::uint8_t nextIfMps;
  std::uint8_t nextIfLps;
  std::uint8_t switchMps;
};

// T.88 Table E.1: probability estimates and state transitions.
constexpr std::array<QeEntry, 47> kQeTable = {{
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

}  // namespace

MqEncoder::MqEncoder() {
  out_.push_back(0);
}

void MqEncoder::Encode(MqContext& context, int bit) {
  const QeEntry& entry = kQeTable[context.index];
  a_ -= entry.qe;
  if (bit == context.mps) {
    // CODEMPS (E.2.6): the MPS takes the upper sub-interval unless it became the smaller one.
    if ((a_ & 0x8000) != 0) {
      c_ += entry.qe;
      return;
    }
    if (a_ < entry.qe) {
      a_ = entry.qe;
    } else {
      c_ += entry.qe;
    }
    context.index = entry.nextIfMps;
  } else {
    // CODELPS (E.2.5), with the conditional exchange of sub-intervals.
    if (a_ < entry.qe) {
      c_ += entry.qe;
    } else {
      a_ = entry.qe;
    }
    if (entry.switchMps != 0) {
      context.mps = static_cast<std::uint8_t>(1 - context.mps);
    }
    context.index = entry.nextIfLps;
  }
  Renormalise();
}

void MqEncoder::Renormalise() {
  do {
    a_ <<= 1;
    c_ <<= 1;
    if (--ct_ == 0) {
      ByteOut();
    }
  } while ((a_ & 0x8000) == 0);
}

// BYTEOUT (E.2.8) with bit stuffing after 0xFF and carry propagation into the last byte.
void MqEncoder::ByteOut() {
  if (out_.back() != 0xFF && c_ >= 0x8000000) {
    ++out_.back();
    c_ &= 0x7FFFFFF;
  }
  if (out_.back() == 0xFF) {
    out_.push_back(static_cast<std::uint8_t>(c_ >> 20));
    c_ &= 0xFFFFF;
    ct_ = 7;
  } else {
    out_.push_back(static_cast<std::uint8_t>(c_ >> 19));
    c_ &= 0x7FFFF;
    ct_ = 8;
  }
}

std::vector<std::uint8_t> MqEncoder::Finish() {
  // SETBITS (E.2.9): choose the value in [C, C + A) with the most trailing one bits.
  const std::uint32_t top = c_ + a_;
  c_ |= 0xFFFF;
  if (c_ >= top) {
    c_ -= 0x8000;
  }
  c_ <<= ct_;
  ByteOut();
  c_ <<= ct_;
  ByteOut();
  if (out_.back() != 0xFF) {
    out_.push_back(0xFF);
  }
  out_.push_back(0xAC);
  return {out_.begin() + 1, out_.end()};
}

}  // namespace pagefold::jbig2
