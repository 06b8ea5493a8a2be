#include "jbig2/generic_region_segment.h"

#include <algorithm>

#include "jbig2/byte_writer.h"
#include "jbig2/generic_region_coder.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {

namespace {

// The sample: one band of rows in every four.
constexpr std::int32_t kSampleBandRows = 64;
constexpr std::int32_t kBandsPerSampledBand = 4;

BilevelBitmap SampleRows(const BilevelBitmap& page) {
  std::int32_t rows = 0;
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    rows += (y / kSampleBandRows) % kBandsPerSampledBand == 0 ? 1 : 0;
  }
  BilevelBitmap sample(page.Width(), rows);
  std::int32_t row = 0;
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    if ((y / kSampleBandRows) % kBandsPerSampledBand == 0) {
      std::ranges::copy(page.Row(y), sample.Row(row++).begin());
    }
  }
  return sample;
}

std::size_t CodedSize(const BilevelBitmap& bitmap, const AdaptivePixels& adaptive) {
  MqEncoder coder;
  GenericRegionCoder(adaptive).Encode(coder, bitmap);
  return coder.Finish().size();
}

}  // namespace

AdaptivePixels ChoosePageAdaptivePixels(const BilevelBitmap& page) {
  const BilevelBitmap sample = SampleRows(page);
  return CodedSize(sample, kDenseTextAdaptivePixels) < CodedSize(sample, kPageAdaptivePixels)
             ? kDenseTextAdaptivePixels
             : kPageAdaptivePixels;
}

std::vector<std::uint8_t> GenericRegionData(const BilevelBitmap& bitmap, std::uint32_t x,
                                            std::uint32_t y, const AdaptivePixels& adaptive) {
  ByteWriter out;
  WriteRegionInformation(out, {static_cast<std::uint32_t>(bitmap.Width()),
                               static_cast<std::uint32_t>(bitmap.Height()), x, y});
  // Flags (7.4.6.2): MMR 0, GBTEMPLATE 0, TPGDON 0 - typical prediction stays off because some
  // readers draw it wrongly.
  out.U8(0x00);
  for (signed char offset : adaptive) {
    out.S8(offset);
  }
  MqEncoder coder;
  GenericRegionCoder regionCoder(adaptive);
  regionCoder.Encode(coder, bitmap);
  out.Bytes(coder.Finish());
  return out.Take();
}

}  // namespace pagefold::jbig2
