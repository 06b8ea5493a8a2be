#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/symbol_classifier.h"

namespace pagefold::jbig2 {

// Data of an immediate text region segment (T.88 7.4.4) covering the whole page and drawing every
// instance (symbol IDs in dictionary order; `symbols[id]` gives each one's size) with OR:
// arithmetic coding, no refinement, bottom-left reference corners. The strip height that codes
// smallest is chosen.
std::vector<std::uint8_t> TextRegionData(std::uint32_t pageWidth, std::uint32_t pageHeight,
                                         const std::vector<SymbolInstance>& instances,
                                         const std::vector<const BilevelBitmap*>& symbols);

// An instance drawn with a bitmap of its own, coded as a refinement of its symbol (6.4.11.3):
// `bitmap`'s top-left pixel lands at (x, y) of the page. A null bitmap draws the symbol itself.
struct Refinement {
  const BilevelBitmap* bitmap = nullptr;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The same with refinement on (SBREFINE 1): `refinements` holds one entry per instance. The
// refinement template that codes smaller is chosen.
std::vector<std::uint8_t> RefinedTextRegionData(std::uint32_t pageWidth, std::uint32_t pageHeight,
                                                const std::vector<SymbolInstance>& instances,
                                                const std::vector<const BilevelBitmap*>& symbols,
                                                std::span<const Refinement> refinements);

}  // namespace pagefold::jbig2
