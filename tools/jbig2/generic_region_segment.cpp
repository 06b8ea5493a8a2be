#include "jbig2/generic_region_segment.h"

#include "jbig2/byte_writer.h"
#include "jbig2/generic_region_coder.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {

std::vector<std::uint8_t> GenericRegionData(const BilevelBitmap& bitmap, std::uint32_t x,
                                            std::uint32_t y) {
  ByteWriter out;
  WriteRegionInformation(out, {static_cast<std::uint32_t>(bitmap.Width()),
                               static_cast<std::uint32_t>(bitmap.Height()), x, y});
  // Flags (7.4.6.2): MMR 0, GBTEMPLATE 0, TPGDON 0 - typical prediction stays off because some
  // readers draw it wrongly.
  out.U8(0x00);
  for (signed char offset : kPageAdaptivePixels) {
    out.S8(offset);
  }
  MqEncoder coder;
  GenericRegionCoder regionCoder(kPageAdaptivePixels);
  regionCoder.Encode(coder, bitmap);
  out.Bytes(coder.Finish());
  return out.Take();
}

}  // namespace pagefold::jbig2
