// Finding the inks of a page from the colours at the heart of its marks, and the ink whose paler
// shade a thin stroke shows.
#include "mrc/ink_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pagefold::mrc {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

void AddPixels(InkPalette& palette, Rgb colour, int count) {
  // The scanner's noise: a few levels about the colour.
  for (int i = 0; i < count; ++i) {
    Rgb noisy = colour;
    for (int c = 0; c < 3; ++c) {
      noisy[c] = static_cast<std::uint8_t>(colour[c] + (i + c) % 5 - 2);
    }
    palette.Add(noisy.data());
  }
}

void ExpectInk(const Ink& ink, Rgb colour, std::uint64_t pixels) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(ink.rgb[c], colour[c], 1) << "channel " << c;
  }
  EXPECT_EQ(ink.pixels, pixels);
}

TEST(InkPalette, GathersEachInkAndLeavesStrayColoursOut) {
  InkPalette palette;
  AddPixels(palette, {30, 30, 30}, 900);
  AddPixels(palette, {200, 40, 40}, 300);
  AddPixels(palette, {30, 90, 190}, 400);
  AddPixels(palette, {40, 160, 60}, 20);  // too few to be an ink
  const std::vector<Ink> inks = palette.Inks(100);
  ASSERT_EQ(inks.size(), 3u);
  ExpectInk(inks[0], {30, 30, 30}, 900);
  ExpectInk(inks[1], {30, 90, 190}, 400);
  ExpectInk(inks[2], {200, 40, 40}, 300);
  EXPECT_EQ(NearestInk(inks, LabOf(40, 100, 180)), 1u);
  EXPECT_EQ(NearestInk(inks, LabOf(190, 50, 50)), 2u);
}

TEST(InkPalette, AFewPixelsOfOneColourStillMakeAnInk) {
  InkPalette palette;
  AddPixels(palette, {200, 40, 40}, 20);
  AddPixels(palette, {30, 90, 190}, 10);
  const std::vector<Ink> inks = palette.Inks(100);
  ASSERT_EQ(inks.size(), 1u);
  ExpectInk(inks[0], {200, 40, 40}, 20);
  EXPECT_TRUE(InkPalette().Inks(100).empty());
}

struct ShadeCase {
  const char* name;
  Rgb pale;
  std::size_t strongest;  // of the inks black, blue, dark grey and the pale one (3)
};

void PrintTo(const ShadeCase& c, std::ostream* os) {
  *os << c.name;
}

class StrongestShadeOfTest : public ::testing::TestWithParam<ShadeCase> {};

TEST_P(StrongestShadeOfTest, PaleColoursOfThinStrokesTakeTheStrongestInk) {
  const ShadeCase& c = GetParam();
  const auto ink = [](Rgb rgb) { return Ink{LabOf(rgb[0], rgb[1], rgb[2]), rgb, 100}; };
  const std::vector<Ink> inks = {ink({20, 20, 20}), ink({30, 90, 190}), ink({90, 90, 90}),
                                 ink(c.pale)};
  EXPECT_EQ(StrongestShadeOf(inks, 3, LabOf(245, 242, 235)), c.strongest);
}

// Half blue, half paper, as a thin blue stroke's heart is.
constexpr Rgb kPaleBlue = {(30 + 245) / 2, (90 + 242) / 2, (190 + 235) / 2};

INSTANTIATE_TEST_SUITE_P(
    Inks, StrongestShadeOfTest,
    ::testing::ValuesIn(std::vector<ShadeCase>{
        // Between the paper and black, and between the paper and dark grey: black is stronger.
        {"GreyIsBlack", {130, 130, 130}, 0},
        {"PaleBlueIsBlue", kPaleBlue, 1},
        // Too faint to be the heart of a black stroke: a pencil line of its own.
        {"FaintGreyIsItself", {200, 200, 198}, 3},
        // Off the line from the paper to black.
        {"BrownIsItself", {139, 90, 43}, 3},
        // Nothing is stronger than black.
        {"BlackIsItself", {10, 10, 10}, 3},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold::mrc
