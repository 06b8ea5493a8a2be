#pragma once

#include "jbig2/glyph_shape.h"

namespace pagefold::jbig2 {

// Where shape B lies on shape A: B's pixel (x, y) falls on A's pixel (x + dx, y + dy).
struct Alignment {
  int dx = 0;
  int dy = 0;
};

struct GlyphComparison {
  Alignment alignment;
  // Pixels black in one shape only, at the best alignment.
  int differing = 0;
  // Largest 8-connected blob of pixels more than one pixel away from every black pixel of the
  // other shape.
  int largestUnexplained = 0;
  // Largest 8-connected blob of differing pixels.
  int largestDiffering = 0;
  // The same, leaving out differing pixels on the edge of the shape that has them and next to
  // the other shape.
  int largestOffEdge = 0;
  bool sameGlyph = false;
};

// The test that decides whether B may be drawn with A's bitmap without changing what a page says.
// Shapes are aligned by their centroids and the best of the nine positions around that; then the
// differing pixels must be a small share of the shapes, and no blob of pixels that edge noise
// cannot explain (a stroke one shape has and the other lacks: the bar of "e" against "c", the
// closed loop of "8" against "6") may exceed a few pixels.
GlyphComparison CompareGlyphs(const GlyphShape& a, const GlyphShape& b);

}  // namespace pagefold::jbig2
