#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "jbig2/glyph_matcher.h"

namespace pagefold::jbig2 {
namespace {

// A letter-like shape: a few strokes, thick and thin, across a box of the given size.
GlyphShape Strokes(std::mt19937& random, int width, int height) {
  GlyphShape shape(width, height);
  for (int stroke = 0; stroke < 4; ++stroke) {
    const bool across = random() % 2 == 0;
    const int thickness = 2 + static_cast<int>(random() % 3);
    const int at = static_cast<int>(random() % static_cast<unsigned>(across ? height : width));
    for (int t = 0; t < thickness; ++t) {
      for (int i = 0; i < (across ? width : height); ++i) {
        const int x = across ? i : std::min(width - 1, at + t);
        const int y = across ? std::min(height - 1, at + t) : i;
        shape.SetBlack(x, y);
      }
    }
  }
  shape.Seal();
  return shape;
}

// A copy of the shape with rows added (or, when negative, cut) at the top and bottom, and every
// pixel flipped with the given odds in a hundred. Added rows are black across the left half, a
// stroke that pulls the centroid away from where the rest of the copy lies.
GlyphShape Deformed(const GlyphShape& shape, std::mt19937& random, int top, int bottom,
                    int flipPercent) {
  const int height = shape.Height() + top + bottom;
  GlyphShape copy(shape.Width(), height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < shape.Width(); ++x) {
      const int from = y - top;
      const bool added = from < 0 || from >= shape.Height();
      const bool black = added ? x < shape.Width() / 2 : shape.IsBlack(x, from);
      const bool flip = static_cast<int>(random() % 100) < flipPercent;
      if (black != flip) {
        copy.SetBlack(x, y);
      }
    }
  }
  copy.Seal();
  return copy;
}

// Pixels black in one shape only with B's pixel (x, y) on A's pixel (x + dx, y + dy).
int Differing(const GlyphShape& a, const GlyphShape& b, int dx, int dy) {
  auto blackIn = [](const GlyphShape& shape, int x, int y) {
    return x >= 0 && y >= 0 && x < shape.Width() && y < shape.Height() && shape.IsBlack(x, y);
  };
  int count = 0;
  for (int y = std::min(0, dy); y < std::max(a.Height(), dy + b.Height()); ++y) {
    for (int x = std::min(0, dx); x < std::max(a.Width(), dx + b.Width()); ++x) {
      count += blackIn(a, x, y) != blackIn(b, x - dx, y - dy) ? 1 : 0;
    }
  }
  return count;
}

struct DeformationCase {
  const char* name;
  int top;
  int bottom;
  int flipPercent;
};

class GlyphMatcherAlignmentTest : public ::testing::TestWithParam<DeformationCase> {};

// Alignments are ruled out before their pixels are counted when the shapes' row counts alone
// show too many differing pixels; that must never rule out the best of the nine alignments.
TEST_P(GlyphMatcherAlignmentTest, FindsTheFewestDifferingPixelsOfTheNineAlignments) {
  const DeformationCase& deformation = GetParam();
  std::mt19937 random(11);
  int offCentreRows = 0;
  int checked = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const GlyphShape a = Strokes(random, 14 + trial % 20, 18 + trial % 13);
    const GlyphShape b =
        Deformed(a, random, deformation.top, deformation.bottom, deformation.flipPercent);
    const int larger = std::max(a.BlackCount(), b.BlackCount());
    const int smaller = std::min(a.BlackCount(), b.BlackCount());
    if (larger <= 100 || smaller < larger * 0.7) {
      continue;  // a small mark, held to a stricter share, or ruled out by the counts alone
    }
    const int baseX = static_cast<int>(std::lround(a.CentroidX() - b.CentroidX()));
    const int baseY = static_cast<int>(std::lround(a.CentroidY() - b.CentroidY()));
    int fewest = Differing(a, b, baseX, baseY);
    int fewestDy = baseY;
    for (int dy = baseY - 1; dy <= baseY + 1; ++dy) {
      for (int dx = baseX - 1; dx <= baseX + 1; ++dx) {
        const int differing = Differing(a, b, dx, dy);
        if (differing < fewest) {
          fewest = differing;
          fewestDy = dy;
        }
      }
    }
    if (fewest > larger / 4) {
      continue;  // beyond what any pair of copies may differ in
    }
    ++checked;
    offCentreRows += fewestDy != baseY ? 1 : 0;
    EXPECT_EQ(CompareGlyphs(a, b).differing, fewest) << "trial " << trial;
  }
  EXPECT_GE(checked, 30);
  if (deformation.top != deformation.bottom) {
    EXPECT_GT(offCentreRows, 0) << "no pair was best aligned off the centred row";
  }
}

INSTANTIATE_TEST_SUITE_P(Deformations, GlyphMatcherAlignmentTest,
                         ::testing::Values(DeformationCase{"Exact", 0, 0, 0},
                                           DeformationCase{"Speckled", 0, 0, 3},
                                           DeformationCase{"RowAddedAbove", 1, 0, 1},
                                           DeformationCase{"RowsAddedBelow", 0, 2, 1},
                                           DeformationCase{"RowCutAbove", -1, 0, 2},
                                           DeformationCase{"RowCutBelowAddedAbove", 1, -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold::jbig2
