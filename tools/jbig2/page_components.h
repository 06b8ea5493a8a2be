#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/glyph_shape.h"
#include "jbig2/leptonica_handles.h"

namespace pagefold::jbig2 {

// A connected component small enough to become a symbol, with its top-left corner on the page.
struct Component {
  std::int32_t x = 0;
  std::int32_t y = 0;
  GlyphShape shape;
};

// The part of a page that symbols do not cover, cut to the bounding box of its black pixels.
struct Leftover {
  std::int32_t x = 0;
  std::int32_t y = 0;
  BilevelBitmap bitmap;  // empty (0 x 0) when nothing is left over
};

// A page split into its 8-connected components: the leptonica view of the candidates (needed by
// the classifier), our packed shapes of the same candidates in the same order, and whatever is
// too large to be a symbol.
struct PageComponents {
  PixPtr page;
  BoxaPtr candidateBoxes;
  PixaPtr candidatePixes;
  std::vector<Component> candidates;
  Leftover leftover;
};

PageComponents FindPageComponents(const BilevelBitmap& page);

}  // namespace pagefold::jbig2
