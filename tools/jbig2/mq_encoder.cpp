#include "jbig2/mq_encoder.h"

#include <algorithm>
#include <bit>

namespace pagefold::jbig2 {

MqEncoder::MqEncoder() {
  out_.push_back(0);
}

void MqEncoder::EncodeRenormalising(MqContext& context, int bit) {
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

void MqEncoder::EncodeRun(MqContext& context, int bit, std::uint32_t count) {
  while (count > 0) {
    if (bit != context.mps) {
      Encode(context, bit);
      --count;
      continue;
    }
    // A stays at least 0x8000 for `steps` more probable symbols; the next one renormalises.
    const std::uint32_t qe = kQeTable[context.index].qe;
    const std::uint32_t steps = std::min(count, (a_ - 0x8000) / qe);
    a_ -= steps * qe;
    c_ += steps * qe;
    count -= steps;
    if (count > 0) {
      EncodeRenormalising(context, bit);
      --count;
    }
  }
}

// Shifts A back to at least 0x8000 in as few steps as the byte boundaries allow.
void MqEncoder::Renormalise() {
  int shift = std::countl_zero(a_) - 16;
  while (shift >= ct_) {
    a_ <<= ct_;
    c_ <<= ct_;
    shift -= ct_;
    ByteOut();
  }
  a_ <<= shift;
  c_ <<= shift;
  ct_ -= shift;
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
