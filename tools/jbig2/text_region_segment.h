#pragma once

#include <cstdint>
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

}  // namespace pagefold::jbig2
