#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/page_components.h"

namespace pagefold::jbig2 {

// One use of a symbol: its bitmap's top-left corner lands at (x, y) of the page.
struct SymbolInstance {
  std::uint32_t symbol = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The candidate component it stands for.
  std::uint32_t component = 0;
};

struct SymbolPage {
  std::vector<BilevelBitmap> symbols;
  std::vector<SymbolInstance> instances;
  std::vector<Leftover> leftovers;
};

// Groups the page's components into symbols. Leptonica's correlation classifier at `threshold`
// proposes the classes; every member must then pass CompareGlyphs against its class's first
// member, and classes are split where members fail, so that no shape is drawn with another
// glyph's bitmap. Classes of nearly the same size are then joined where every member of one
// passes against the other's first member. Each class is drawn with the majority vote of its
// aligned members.
SymbolPage ClassifySymbols(PageComponents components, double threshold);

}  // namespace pagefold::jbig2
