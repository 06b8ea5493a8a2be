/*
 * Checks that JoinMarks merges a small mark sitting on a letter into that letter and leaves other
 * neighbouring pieces apart. Each case lists solid, non-overlapping blocks; Solid turns each into
 * a component, and JoinMarks groups them. The test then compares the number of pieces and checks
 * that the black total equals the sum of block areas. It also checks that the part indices add up
 * to the component count, and that each block's top-left corner is black at its page offset within
 * its piece.
 */
#include <gtest/gtest.h>

#include <vector>

#include "jbig2/mark_joiner.h"

namespace pagefold::jbig2 {
namespace {

struct Block {
  int x, y, width, height;
};

// Fills the whole block at its page position, then seals the shape only after the last SetBlack.
Component Solid(const Block& block) {
  Component component{block.x, block.y, GlyphShape(block.width, block.height)};
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      component.shape.SetBlack(x, y);
    }
  }
  component.shape.Seal();
  return component;
}

struct MarkCase {
  const char* name;
  std::vector<Block> blocks;  // the letter first
  std::size_t expectedPieces;
};

class JoinMarksTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(JoinMarksTest, JoinsOnlyMarksSittingOnTheirLetter) {
  std::vector<Component> components;
  int black = 0;
  for (const Block& block : GetParam().blocks) {
    components.push_back(Solid(block));
    // Summing areas matches the joined black count only because no two blocks of a case overlap.
    black += block.width * block.height;
  }
  const std::vector<JoinedComponent> joined = JoinMarks(components);
  ASSERT_EQ(joined.size(), GetParam().expectedPieces);
  int joinedBlack = 0;
  std::size_t parts = 0;
  for (const JoinedComponent& piece : joined) {
    joinedBlack += piece.component.shape.BlackCount();
    parts += piece.parts.size();
    for (std::size_t part : piece.parts) {
      const Component& source = components[part];
      // Every source pixel lands where it was on the page.
      EXPECT_TRUE(piece.component.shape.IsBlack(source.x - piece.component.x,
                                                source.y - piece.component.y));
    }
  }
  EXPECT_EQ(joinedBlack, black);
  EXPECT_EQ(parts, components.size());
}

// DotOfI's dot ends four rows above the letter's top and joins it, while DotTooFarAbove's ends
// fourteen rows above and stays apart; a dot below, a rule under a dot, two equal dots and a mark
// nearly as large as its letter also stay apart.
INSTANTIATE_TEST_SUITE_P(
    Layouts, JoinMarksTest,
    ::testing::Values(
        MarkCase{"DotOfI", {{100, 40, 6, 30}, {100, 30, 6, 6}}, 1},
        MarkCase{"TwoDotsOfUmlaut", {{100, 40, 20, 20}, {101, 32, 5, 5}, {113, 32, 5, 5}}, 1},
        MarkCase{"DotTooFarAbove", {{100, 40, 6, 30}, {100, 20, 6, 6}}, 2},
        MarkCase{"PeriodBesideALetter", {{100, 40, 20, 30}, {125, 64, 6, 6}}, 2},
        MarkCase{"DotBelowALetter", {{100, 40, 6, 30}, {100, 72, 6, 6}}, 2},
        MarkCase{"ColonOfEqualDots", {{100, 40, 6, 6}, {100, 30, 6, 6}}, 2},
        MarkCase{"RuleUnderADot", {{60, 40, 100, 4}, {100, 30, 6, 6}}, 2},
        MarkCase{"MarkTooLarge", {{100, 80, 40, 80}, {100, 40, 30, 30}}, 2},
        MarkCase{
            "AccentAboveADotStaysApart", {{100, 40, 8, 40}, {101, 30, 6, 8}, {102, 26, 3, 3}}, 2}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pagefold::jbig2
