#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace pagefold::jbig2 {

struct SymbolDictionary {
  std::vector<std::uint8_t> data;
  // The exported symbol ID of each input bitmap: the dictionary stores symbols by height class.
  std::vector<std::uint32_t> idOf;
};

// Data of a symbol dictionary segment (T.88 7.4.3) exporting every bitmap: arithmetic coding,
// no refinement, height classes in rising height and widths rising within a class, each bitmap
// generic-coded (6.5.8.1) with whichever template, at its nominal adaptive pixels, codes the
// dictionary smallest.
SymbolDictionary SymbolDictionaryData(const std::vector<BilevelBitmap>& symbols);

}  // namespace pagefold::jbig2
