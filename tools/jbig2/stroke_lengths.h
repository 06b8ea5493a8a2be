#pragma once

#include <vector>

#include "jbig2/glyph_shape.h"

namespace pagefold::jbig2 {

// The stroke profile of a shape given as rows of `width` pixels.
StrokeProfile StrokeProfileOf(const std::vector<GlyphShape::Row>& rows, int width);

// How differently two shapes' strokes are cut, with B's pixel (x, y) on A's pixel (x + dx,
// y + dy): for every row (and every column) crossed by a long stroke in both shapes, the
// difference between the stroke's lengths in A and in B; adjacent such lines form one stroke,
// which counts with the difference all its lines agree on; the result is the largest minus the
// smallest of those. Scanned copies of one glyph grow or shrink their strokes by a pixel or so,
// line by line; glyphs that differ in which stroke is the longer one (未 and 末, 土 and 士) or
// in how far a stroke reaches (己, 已 and 巳) give a wide spread even when every single
// difference is small.
int StrokeLengthSpread(const StrokeProfile& a, const StrokeProfile& b, int dx, int dy);

}  // namespace pagefold::jbig2
