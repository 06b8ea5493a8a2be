#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/glyph_shape.h"

namespace pagefold::jbig2 {

// Ink that the symbol coder leaves to generic regions, cut into rectangles that skip the empty
// parts of the page.
struct Leftover {
  std::int32_t x = 0;
  std::int32_t y = 0;
  BilevelBitmap bitmap;
};

// The data of the immediate generic region that codes `leftover` in place, in the coding that
// suits it best.
std::vector<std::uint8_t> LeftoverRegionData(const Leftover& leftover);

// A component small enough to be a symbol, as the leftover planner sees it.
struct SmallInk {
  std::int32_t x = 0;
  std::int32_t y = 0;
  const GlyphShape* shape = nullptr;
};

struct LeftoverPlan {
  std::vector<Leftover> regions;
  // Per small component: true when it is coded inside a generic region instead of as a symbol.
  std::vector<bool> absorbed;
};

// `largeInk` is a page-sized bitmap of the components too large to be symbols. Small components
// inside or beside that ink (the dots of a halftone, the specks around a photograph) join it:
// there they cost less than as symbol instances. The ink is then cut along tiles into regions
// whose rows follow one another with a similar extent, so that a frame or a picture beside a
// column of text does not make the region span the whole page.
LeftoverPlan PlanLeftovers(BilevelBitmap largeInk, const std::vector<SmallInk>& small);

}  // namespace pagefold::jbig2
