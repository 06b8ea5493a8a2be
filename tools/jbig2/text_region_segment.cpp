#include "jbig2/text_region_segment.h"

#include <algorithm>

#include "jbig2/byte_writer.h"
#include "jbig2/integer_encoder.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {
namespace {

// An instance as the text region sees it: left edge S and bottom row T (REFCORNER BOTTOMLEFT).
struct Placement {
  std::int32_t strip = 0;  // STRIPT, a multiple of the strip height
  std::int32_t s = 0;
  std::int32_t t = 0;
  std::int32_t width = 0;
  std::uint32_t id = 0;
};

std::int32_t FloorToMultiple(std::int32_t value, std::int32_t step) {
  const std::int32_t quotient = value / step;
  return (value % step != 0 && value < 0 ? quotient - 1 : quotient) * step;
}

// The coded instances for strips of 2^logStrips rows (6.4.5 read backwards).
std::vector<std::uint8_t> CodeInstances(const std::vector<SymbolInstance>& instances,
                                        const std::vector<const BilevelBitmap*>& symbols,
                                        int logStrips) {
  const std::int32_t stripHeight = 1 << logStrips;
  std::vector<Placement> placements;
  placements.reserve(instances.size());
  for (const SymbolInstance& instance : instances) {
    const BilevelBitmap& symbol = *symbols[instance.symbol];
    const std::int32_t t = instance.y + symbol.Height() - 1;
    placements.push_back(
        {FloorToMultiple(t, stripHeight), instance.x, t, symbol.Width(), instance.symbol});
  }
  std::sort(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
    return a.strip != b.strip ? a.strip < b.strip : a.s < b.s;
  });

  MqEncoder coder;
  IntegerEncoder stripDelta;   // IADT
  IntegerEncoder firstSDelta;  // IAFS
  IntegerEncoder nextSDelta;   // IADS
  IntegerEncoder tInStrip;     // IAIT
  SymbolIdEncoder symbolId(SymbolCodeLength(static_cast<std::uint32_t>(symbols.size())));
  // The initial STRIPT is minus the first value times the strip height: 0 here.
  stripDelta.Encode(coder, 0);
  std::int32_t stripT = 0;
  std::int32_t firstS = 0;
  for (std::size_t first = 0; first < placements.size();) {
    const std::int32_t strip = placements[first].strip;
    stripDelta.Encode(coder, (strip - stripT) / stripHeight);
    stripT = strip;
    std::int32_t currentS = 0;
    std::size_t next = first;
    for (; next < placements.size() && placements[next].strip == strip; ++next) {
      const Placement& placement = placements[next];
      if (next == first) {
        firstSDelta.Encode(coder, placement.s - firstS);
        firstS = placement.s;
      } else {
        // SBDSOFFSET is 0.
        nextSDelta.Encode(coder, placement.s - currentS);
      }
      if (stripHeight > 1) {
        tInStrip.Encode(coder, placement.t - strip);
      }
      symbolId.Encode(coder, placement.id);
      // After a left-corner instance CURS moves to its right edge.
      currentS = placement.s + placement.width - 1;
    }
    nextSDelta.EncodeOob(coder);
    first = next;
  }
  return coder.Finish();
}

}  // namespace

std::vector<std::uint8_t> TextRegionData(std::uint32_t pageWidth, std::uint32_t pageHeight,
                                         const std::vector<SymbolInstance>& instances,
                                         const std::vector<const BilevelBitmap*>& symbols) {
  constexpr int kLargestLogStrips = 3;
  int bestLogStrips = 0;
  std::vector<std::uint8_t> best = CodeInstances(instances, symbols, 0);
  for (int logStrips = 1; logStrips <= kLargestLogStrips; ++logStrips) {
    std::vector<std::uint8_t> coded = CodeInstances(instances, symbols, logStrips);
    if (coded.size() < best.size()) {
      best = std::move(coded);
      bestLogStrips = logStrips;
    }
  }
  ByteWriter out;
  WriteRegionInformation(out, {pageWidth, pageHeight, 0, 0});
  // Flags (7.4.4.1.1): SBHUFF 0, SBREFINE 0, LOGSBSTRIPS in bits 2-3, REFCORNER 0 (bottom left),
  // not transposed, SBCOMBOP OR, SBDEFPIXEL 0, SBDSOFFSET 0.
  out.U16(static_cast<std::uint16_t>(bestLogStrips << 2));
  out.U32(static_cast<std::uint32_t>(instances.size()));
  out.Bytes(best);
  return out.Take();
}

}  // namespace pagefold::jbig2
