#include "jbig2/text_region_segment.h"

#include <algorithm>
#include <climits>

#include "jbig2/byte_writer.h"
#include "jbig2/integer_encoder.h"
#include "jbig2/refinement_region_coder.h"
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
  std::size_t instance = 0;
};

// The refinement fields of 6.4.11.3 for a refined instance: size differences and where the
// symbol lies on the refined bitmap, less half the size difference (rounded down).
struct RefinementFields {
  std::int32_t dw = 0;
  std::int32_t dh = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

std::int32_t HalfRoundedDown(std::int32_t value) {
  return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

RefinementFields FieldsOf(const Refinement& refinement, const SymbolInstance& instance,
                          const BilevelBitmap& symbol) {
  RefinementFields fields;
  fields.dw = refinement.bitmap->Width() - symbol.Width();
  fields.dh = refinement.bitmap->Height() - symbol.Height();
  fields.dx = instance.x - refinement.x - HalfRoundedDown(fields.dw);
  fields.dy = instance.y - refinement.y - HalfRoundedDown(fields.dh);
  return fields;
}

// The coding of SBREFINE 1 regions: the per-instance RI flag, the refinement fields and the
// refinement contexts, all shared by the whole region.
struct RefinementCoders {
  explicit RefinementCoders(int templateNumber) : bitmaps(templateNumber) {}

  IntegerEncoder flag;  // IARI
  IntegerEncoder dw;    // IARDW
  IntegerEncoder dh;    // IARDH
  IntegerEncoder dx;    // IARDX
  IntegerEncoder dy;    // IARDY
  RefinementRegionCoder bitmaps;
};

std::int32_t FloorToMultiple(std::int32_t value, std::int32_t step) {
  const std::int32_t quotient = value / step;
  return (value % step != 0 && value < 0 ? quotient - 1 : quotient) * step;
}

// The instances in the order of their left edges, ties in instance order; each strip height
// then only has to bucket them by strip.
std::vector<Placement> PlacementsByS(const std::vector<SymbolInstance>& instances,
                                     const std::vector<const BilevelBitmap*>& symbols,
                                     std::span<const Refinement> refinements) {
  std::vector<Placement> placements;
  placements.reserve(instances.size());
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const SymbolInstance& instance = instances[i];
    const BilevelBitmap& symbol = *symbols[instance.symbol];
    const bool refined = !refinements.empty() && refinements[i].bitmap != nullptr;
    const BilevelBitmap& drawn = refined ? *refinements[i].bitmap : symbol;
    const std::int32_t left = refined ? refinements[i].x : instance.x;
    const std::int32_t t = (refined ? refinements[i].y : instance.y) + drawn.Height() - 1;
    placements.push_back({0, left, t, drawn.Width(), instance.symbol, i});
  }
  std::stable_sort(placements.begin(), placements.end(),
                   [](const Placement& a, const Placement& b) { return a.s < b.s; });
  return placements;
}

// `byS` ordered by strip of `stripHeight` rows, then by S: a stable counting sort on the strip.
std::vector<Placement> InStrips(const std::vector<Placement>& byS, std::int32_t stripHeight) {
  if (byS.empty()) {
    return {};
  }
  std::int32_t lowest = INT32_MAX;
  std::int32_t highest = INT32_MIN;
  for (const Placement& placement : byS) {
    lowest = std::min(lowest, FloorToMultiple(placement.t, stripHeight));
    highest = std::max(highest, FloorToMultiple(placement.t, stripHeight));
  }
  const auto stripCount = static_cast<std::size_t>((highest - lowest) / stripHeight) + 1;
  std::vector<std::size_t> next(stripCount + 1);
  for (const Placement& placement : byS) {
    ++next[static_cast<std::size_t>((FloorToMultiple(placement.t, stripHeight) - lowest) /
                                    stripHeight) +
           1];
  }
  for (std::size_t i = 1; i < next.size(); ++i) {
    next[i] += next[i - 1];
  }
  std::vector<Placement> ordered(byS.size());
  for (const Placement& placement : byS) {
    const std::int32_t strip = FloorToMultiple(placement.t, stripHeight);
    Placement& slot = ordered[next[static_cast<std::size_t>((strip - lowest) / stripHeight)]++];
    slot = placement;
    slot.strip = strip;
  }
  return ordered;
}

// The coded instances for strips of 2^logStrips rows (6.4.5 read backwards), from the placements
// in order of S. With refinements, `refinementTemplate` is 0 or 1; otherwise it is unused.
std::vector<std::uint8_t> CodeInstances(const std::vector<Placement>& byS,
                                        const std::vector<SymbolInstance>& instances,
                                        const std::vector<const BilevelBitmap*>& symbols,
                                        std::span<const Refinement> refinements,
                                        int refinementTemplate, int logStrips) {
  const std::int32_t stripHeight = 1 << logStrips;
  const std::vector<Placement> placements = InStrips(byS, stripHeight);

  MqEncoder coder;
  IntegerEncoder stripDelta;   // IADT
  IntegerEncoder firstSDelta;  // IAFS
  IntegerEncoder nextSDelta;   // IADS
  IntegerEncoder tInStrip;     // IAIT
  SymbolIdEncoder symbolId(SymbolCodeLength(static_cast<std::uint32_t>(symbols.size())));
  RefinementCoders refinement(refinementTemplate);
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
      if (!refinements.empty()) {
        const Refinement& refined = refinements[placement.instance];
        refinement.flag.Encode(coder, refined.bitmap != nullptr ? 1 : 0);
        if (refined.bitmap != nullptr) {
          const BilevelBitmap& symbol = *symbols[placement.id];
          const RefinementFields fields = FieldsOf(refined, instances[placement.instance], symbol);
          refinement.dw.Encode(coder, fields.dw);
          refinement.dh.Encode(coder, fields.dh);
          refinement.dx.Encode(coder, fields.dx);
          refinement.dy.Encode(coder, fields.dy);
          refinement.bitmaps.Encode(coder, *refined.bitmap, symbol,
                                    fields.dx + HalfRoundedDown(fields.dw),
                                    fields.dy + HalfRoundedDown(fields.dh));
        }
      }
      // After a left-corner instance CURS moves to its right edge.
      currentS = placement.s + placement.width - 1;
    }
    nextSDelta.EncodeOob(coder);
    first = next;
  }
  return coder.Finish();
}

// The smallest coding over strip heights 1 .. 8 and, with refinements, both refinement templates;
// the header flags carry the choice. The strip height hardly changes what the refinements cost,
// so it is chosen on the placements alone.
std::vector<std::uint8_t> RegionData(std::uint32_t pageWidth, std::uint32_t pageHeight,
                                     const std::vector<SymbolInstance>& instances,
                                     const std::vector<const BilevelBitmap*>& symbols,
                                     std::span<const Refinement> refinements) {
  constexpr int kLargestLogStrips = 3;
  int bestLogStrips = 0;
  const std::vector<Placement> plain = PlacementsByS(instances, symbols, {});
  std::vector<std::uint8_t> best = CodeInstances(plain, instances, symbols, {}, 0, 0);
  for (int logStrips = 1; logStrips <= kLargestLogStrips; ++logStrips) {
    std::vector<std::uint8_t> coded = CodeInstances(plain, instances, symbols, {}, 0, logStrips);
    if (coded.size() < best.size()) {
      best = std::move(coded);
      bestLogStrips = logStrips;
    }
  }
  int bestTemplate = 0;
  if (!refinements.empty()) {
    const std::vector<Placement> refined = PlacementsByS(instances, symbols, refinements);
    best = CodeInstances(refined, instances, symbols, refinements, 0, bestLogStrips);
    std::vector<std::uint8_t> coded =
        CodeInstances(refined, instances, symbols, refinements, 1, bestLogStrips);
    if (coded.size() < best.size()) {
      best = std::move(coded);
      bestTemplate = 1;
    }
  }
  ByteWriter out;
  WriteRegionInformation(out, {pageWidth, pageHeight, 0, 0});
  // Flags (7.4.4.1.1): SBHUFF 0, SBREFINE in bit 1, LOGSBSTRIPS in bits 2-3, REFCORNER 0 (bottom
  // left), not transposed, SBCOMBOP OR, SBDEFPIXEL 0, SBDSOFFSET 0, SBRTEMPLATE in bit 15.
  const bool refine = !refinements.empty();
  out.U16(static_cast<std::uint16_t>((refine ? 0x2 : 0) | (bestLogStrips << 2) |
                                     (bestTemplate == 1 ? 0x8000 : 0)));
  if (refine && bestTemplate == 0) {
    for (signed char offset : kNominalRefinementAdaptivePixels) {
      out.S8(offset);
    }
  }
  out.U32(static_cast<std::uint32_t>(instances.size()));
  out.Bytes(best);
  return out.Take();
}

}  // namespace

std::vector<std::uint8_t> TextRegionData(std::uint32_t pageWidth, std::uint32_t pageHeight,
                                         const std::vector<SymbolInstance>& instances,
                                         const std::vector<const BilevelBitmap*>& symbols) {
  return RegionData(pageWidth, pageHeight, instances, symbols, {});
}

std::vector<std::uint8_t> RefinedTextRegionData(std::uint32_t pageWidth, std::uint32_t pageHeight,
                                                const std::vector<SymbolInstance>& instances,
                                                const std::vector<const BilevelBitmap*>& symbols,
                                                std::span<const Refinement> refinements) {
  return RegionData(pageWidth, pageHeight, instances, symbols, refinements);
}

}  // namespace pagefold::jbig2
