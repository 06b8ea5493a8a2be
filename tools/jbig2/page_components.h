#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/glyph_shape.h"
#include "jbig2/leftover_regions.h"
#include "jbig2/leptonica_handles.h"

namespace pagefold::jbig2 {

// A connected component small enough to become a symbol, with its top-left corner on the page.
struct Component {
  std::int32_t x = 0;
  std::int32_t y = 0;
  GlyphShape shape;
};

// A page split into its 8-connected components, dots and accents joined to their letters: the
// leptonica view of the candidates (needed by the classifier), our packed shapes of the same
// candidates in the same order, and the generic regions of whatever is too large to be a symbol,
// with the small components they take in.
struct PageComponents {
  BoxaPtr candidateBoxes;
  PixaPtr candidatePixes;
  std::vector<Component> candidates;
  std::vector<Leftover> leftovers;
};

PageComponents FindPageComponents(const BilevelBitmap& page);

}  // namespace pagefold::jbig2
