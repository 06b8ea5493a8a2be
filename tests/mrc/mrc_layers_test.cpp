// Splitting a page into layers, on pages drawn in code: rings as letters, specks of dust, a
// smooth photograph.
#include "mrc/mrc_layers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace pagefold::mrc {
namespace {

constexpr std::int32_t kWidth = 600;
constexpr std::int32_t kHeight = 400;
constexpr std::int32_t kDpi = 300;
constexpr std::array<std::uint8_t, 3> kPaper = {240, 235, 220};
constexpr std::array<std::uint8_t, 3> kBlack = {30, 30, 30};
constexpr std::array<std::uint8_t, 3> kRed = {200, 30, 40};

void Paint(RgbBitmap& page, std::int32_t x, std::int32_t y, std::array<std::uint8_t, 3> colour) {
  for (int c = 0; c < 3; ++c) {
    page.Row(y)[3 * x + c] = colour[c];
  }
}

RgbBitmap Paper() {
  RgbBitmap page(kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      Paint(page, x, y, kPaper);
    }
  }
  return page;
}

// A letter-sized ring, 20 x 28 pixels with 3-pixel strokes, top-left at (x, y).
void Ring(RgbBitmap& page, std::int32_t x, std::int32_t y, std::array<std::uint8_t, 3> colour) {
  for (std::int32_t dy = 0; dy < 28; ++dy) {
    for (std::int32_t dx = 0; dx < 20; ++dx) {
      if (dx < 3 || dx >= 17 || dy < 3 || dy >= 25) {
        Paint(page, x + dx, y + dy, colour);
      }
    }
  }
}

// Two lines of rings in the upper left, the second line in `secondLine`.
void Lines(RgbBitmap& page, std::array<std::uint8_t, 3> secondLine, int letters = 12) {
  for (int i = 0; i < letters; ++i) {
    Ring(page, 20 + 26 * i, 20, kBlack);
    Ring(page, 20 + 26 * i, 70, secondLine);
  }
}

TEST(SplitPage, LettersFormTheMaskAndLeaveTheBackgroundClean) {
  RgbBitmap page = Paper();
  Lines(page, kBlack);
  // Dust: single dark pixels.
  for (std::int32_t x = 30; x < 300; x += 37) {
    Paint(page, x, 300, kBlack);
  }
  // A photograph: a smooth dark gradient over the right of the page.
  for (std::int32_t y = 150; y < 390; ++y) {
    for (std::int32_t x = 350; x < 590; ++x) {
      const auto level = static_cast<std::uint8_t>(40 + (x - 350) / 3 + (y - 150) / 4);
      Paint(page, x, y, {level, static_cast<std::uint8_t>(level / 2), 90});
    }
  }

  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  EXPECT_TRUE(layers->mask.IsBlack(21, 21));     // a letter's stroke
  EXPECT_FALSE(layers->mask.IsBlack(30, 34));    // inside a letter
  EXPECT_FALSE(layers->mask.IsBlack(30, 300));   // dust
  EXPECT_FALSE(layers->mask.IsBlack(450, 250));  // the photograph
  ASSERT_TRUE(layers->textColour);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR((*layers->textColour)[c], kBlack[c], 2);
  }
  const auto& background = std::get<RgbBitmap>(layers->background);
  EXPECT_EQ(background.Width(), kWidth / kBackgroundReduction);
  EXPECT_EQ(background.Height(), (kHeight + kBackgroundReduction - 1) / kBackgroundReduction);
  // Where the letters were, the paper continues.
  for (const std::int32_t x : {21, 100, 200}) {
    const auto pixel =
        background.Row(22 / kBackgroundReduction).subspan(3 * (x / kBackgroundReduction), 3);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pixel[c], kPaper[c], 6) << x;
    }
  }
}

TEST(SplitPage, LettersOfTwoColoursSeeTheirColoursThroughTheMask) {
  RgbBitmap page = Paper();
  Lines(page, kRed);
  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  EXPECT_FALSE(layers->textColour);
  const auto& foreground = std::get<RgbBitmap>(layers->foreground);
  EXPECT_EQ(foreground.Width(), kWidth / kForegroundReduction);
  const auto colourAt = [&](std::int32_t x, std::int32_t y) {
    return foreground.Row(y / kForegroundReduction).subspan(3 * (x / kForegroundReduction), 3);
  };
  EXPECT_NEAR(colourAt(21, 21)[0], kBlack[0], 4);
  EXPECT_NEAR(colourAt(21, 71)[0], kRed[0], 4);
  EXPECT_NEAR(colourAt(21, 71)[1], kRed[1], 4);
}

TEST(SplitPage, GreyPageGivesGreyLayers) {
  RgbBitmap page = Paper();
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      Paint(page, x, y, {235, 235, 235});
    }
  }
  Lines(page, {120, 120, 120});
  const auto layers = SplitPage(page, kDpi, true);
  ASSERT_TRUE(layers);
  EXPECT_TRUE(std::holds_alternative<GreyBitmap>(layers->background));
  EXPECT_TRUE(std::holds_alternative<GreyBitmap>(layers->foreground));
}

TEST(SplitPage, APageWithoutTextIsNotSplit) {
  RgbBitmap page = Paper();
  EXPECT_FALSE(SplitPage(page, kDpi, false));
  // A few marks are not yet a text page.
  Lines(page, kBlack, 3);
  EXPECT_FALSE(SplitPage(page, kDpi, false));
}

}  // namespace
}  // namespace pagefold::mrc
