#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/bitmap.h"

namespace pagefold::jbig2 {

// The segments of a page coded losslessly with symbols: a symbol dictionary, a text region that
// places the symbols and refines every instance that differs from its symbol (or none of either
// when the page has no small shapes), and generic regions for everything else.
struct LosslessSymbolSegments {
  std::vector<std::uint8_t> dictionary;
  std::vector<std::uint8_t> textRegion;
  std::vector<std::vector<std::uint8_t>> genericRegions;

  std::size_t Size() const;
};

// Nullopt when the pieces would not draw the page exactly; the caller then codes it generically.
std::optional<LosslessSymbolSegments> CodeLosslessSymbols(const BilevelBitmap& page,
                                                          double threshold);

}  // namespace pagefold::jbig2
