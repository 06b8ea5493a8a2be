#pragma once

#include "jbig2/glyph_shape.h"

namespace pagefold::jbig2 {

// Where shape B lies on shape A: B's pixel (x, y) falls on A's pixel (x + dx, y + dy).
struct Alignment {
  int dx = 0;
  int dy = 0;
};

// The measures are taken in order of cost and stop at the first that rules the shapes apart;
// the ones after it stay 0. A measure that cannot exceed the largest differing blob is given as
// that blob's size when that already proves it small enough.
struct GlyphComparison {
  Alignment alignment;
  // Pixels black in one shape only, at the best alignment; counted only up to one more than
  // two copies of a glyph may differ in.
  int differing = 0;
  // Largest 8-connected blob of pixels more than one pixel away from every black pixel of the
  // other shape.
  int largestUnexplained = 0;
  // Largest 8-connected blob of differing pixels.
  int largestDiffering = 0;
  // The same, leaving out differing pixels on the edge of the shape that has them and next to
  // the other shape.
  int largestOffEdge = 0;
  // How differently the shapes' strokes are cut to length (see StrokeLengthSpread).
  int strokeLengthSpread = 0;
  bool sameGlyph = false;
};

// The test that decides whether B may be drawn with A's bitmap without changing what a page says.
// Shapes are aligned by their centroids and the best of the nine positions around that; then the
// differing pixels must be a small share of the shapes, and no blob of pixels that edge noise
// cannot explain (a stroke one shape has and the other lacks: the bar of "e" against "c", the
// closed loop of "8" against "6") may exceed a few pixels, and no stroke may be cut to a length
// that tells another glyph (未 against 末). Small marks, where a few pixels make a curly quote of a
// straight one, are held to a smaller share and to blobs of a single pixel.
GlyphComparison CompareGlyphs(const GlyphShape& a, const GlyphShape& b);

}  // namespace pagefold::jbig2
