// Finding the inks of a page from the colours at the heart of its marks, and telling the paler
// shades that thin strokes give from inks of their own.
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
  bool thin;
  bool isShade;  // painted as the black ink
};

void PrintTo(const ShadeCase& c, std::ostream* os) {
  *os << c.name;
}

class ShadesOfTest : public ::testing::TestWithParam<ShadeCase> {};

TEST_P(ShadesOfTest, OnlyThinPaleStrokesOfAnInkAreThatInk) {
  const ShadeCase& c = GetParam();
  const auto ink = [](Rgb rgb) { return Ink{LabOf(rgb[0], rgb[1], rgb[2]), rgb, 100}; };
  const std::vector<Ink> inks = {ink({20, 20, 20}), ink({30, 90, 190}), ink(c.pale)};
  const std::vector<std::size_t> shadeOf =
      ShadesOf(inks, {false, false, c.thin}, LabOf(245, 242, 235));
  EXPECT_EQ(shadeOf[0], 0u);
  EXPECT_EQ(shadeOf[1], 1u);
  EXPECT_EQ(shadeOf[2], c.isShade ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Inks, ShadesOfTest,
    ::testing::ValuesIn(std::vector<ShadeCase>{
        {"ThinGreyTextIsBlack", {110, 110, 110}, true, true},
        {"WideGreyStrokesAreGrey", {110, 110, 110}, false, false},
        // Too faint to be the heart of a black stroke: a pencil line of its own.
        {"FaintThinGreyIsGrey", {200, 200, 198}, true, false},
        // Off the line from the paper to black.
        {"ThinBrownIsBrown", {139, 90, 43}, true, false},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShadesOf, ThinPaleBlueIsTheBlueInk) {
  const auto ink = [](Rgb rgb) { return Ink{LabOf(rgb[0], rgb[1], rgb[2]), rgb, 100}; };
  const Rgb paper = {245, 242, 235};
  const Rgb blue = {30, 90, 190};
  // Half blue, half paper, as a thin blue stroke's heart is.
  Rgb pale{};
  for (int c = 0; c < 3; ++c) {
    pale[c] = static_cast<std::uint8_t>((blue[c] + paper[c]) / 2);
  }
  const std::vector<std::size_t> shadeOf =
      ShadesOf({ink({20, 20, 20}), ink(blue), ink(pale)}, {false, false, true},
               LabOf(paper[0], paper[1], paper[2]));
  EXPECT_EQ(shadeOf[2], 1u);
}

}  // namespace
}  // namespace pagefold::mrc
