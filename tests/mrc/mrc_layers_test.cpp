// Splitting a page into layers, on pages drawn in code: rings as letters, specks of dust, a
// smooth photograph.
#include "mrc/mrc_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// Whether any ink paints the pixel.
bool Inked(const PageLayers& layers, std::int32_t x, std::int32_t y) {
  return std::any_of(layers.inks.begin(), layers.inks.end(),
                     [&](const InkLayer& ink) { return ink.mask.IsBlack(x, y); });
}

// The ink that paints the pixel; fails the test unless exactly one does.
const InkLayer* InkAt(const PageLayers& layers, std::int32_t x, std::int32_t y) {
  const InkLayer* found = nullptr;
  for (const InkLayer& ink : layers.inks) {
    if (ink.mask.IsBlack(x, y)) {
      EXPECT_EQ(found, nullptr) << "two inks at " << x << "," << y;
      found = &ink;
    }
  }
  EXPECT_NE(found, nullptr) << "no ink at " << x << "," << y;
  return found;
}

void ExpectColour(const InkLayer* ink, std::array<std::uint8_t, 3> colour, int tolerance) {
  ASSERT_NE(ink, nullptr);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(ink->colour[c], colour[c], tolerance) << "channel " << c;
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
  ASSERT_EQ(layers->inks.size(), 1u);
  ExpectColour(&layers->inks[0], kBlack, 2);
  EXPECT_TRUE(Inked(*layers, 21, 21));     // a letter's stroke
  EXPECT_FALSE(Inked(*layers, 30, 34));    // inside a letter
  EXPECT_FALSE(Inked(*layers, 30, 300));   // dust
  EXPECT_FALSE(Inked(*layers, 450, 250));  // the photograph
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

// At a low resolution the dot of an i or a full stop is as small as dust: beside a letter it is
// text and stays sharp; on its own it is dust, left to the background.
TEST(SplitPage, SpecksBesideLettersAreText) {
  RgbBitmap page = Paper();
  Lines(page, kBlack);
  const auto dot = [&](std::int32_t x, std::int32_t y) {
    for (std::int32_t dy = 0; dy < 2; ++dy) {
      for (std::int32_t dx = 0; dx < 2; ++dx) {
        Paint(page, x + dx, y + dy, kBlack);
      }
    }
  };
  dot(20 + 26 * 11 + 20 + 6, 20 + 25);  // a full stop after the last letter of the first line
  dot(500, 300);
  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  EXPECT_TRUE(Inked(*layers, 20 + 26 * 11 + 26, 45));
  EXPECT_FALSE(Inked(*layers, 500, 300));
}

TEST(SplitPage, LettersOfTwoColoursGetAnInkEach) {
  RgbBitmap page = Paper();
  Lines(page, kRed);
  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  ASSERT_EQ(layers->inks.size(), 2u);
  ExpectColour(InkAt(*layers, 21, 21), kBlack, 2);
  ExpectColour(InkAt(*layers, 21, 71), kRed, 2);
}

// Map lines of several colours cross one another and a label: one connected mark, whose pixels
// keep each their own line's colour, light orange included.
TEST(SplitPage, CrossingLinesKeepTheirColours) {
  constexpr std::array<std::uint8_t, 3> kBlue = {31, 95, 191};
  constexpr std::array<std::uint8_t, 3> kBrown = {139, 90, 43};
  constexpr std::array<std::uint8_t, 3> kOrange = {238, 138, 28};
  RgbBitmap page = Paper();
  Lines(page, kBlack);
  for (std::int32_t x = 10; x < 590; ++x) {
    for (std::int32_t y = 200; y < 212; ++y) {
      Paint(page, x, y, kBlue);
    }
    for (std::int32_t y = 300; y < 312; ++y) {
      Paint(page, x, y, kOrange);
    }
  }
  for (std::int32_t y = 10; y < 390; ++y) {
    for (std::int32_t x = 400; x < 410; ++x) {
      Paint(page, x, y, kBrown);
    }
  }
  // A black letter sitting on the blue line joins the mark too.
  Ring(page, 100, 190, kBlack);

  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  EXPECT_EQ(layers->inks.size(), 4u);
  ExpectColour(InkAt(*layers, 50, 205), kBlue, 3);
  ExpectColour(InkAt(*layers, 590 - 1, 211), kBlue, 3);
  ExpectColour(InkAt(*layers, 50, 305), kOrange, 3);
  ExpectColour(InkAt(*layers, 405, 100), kBrown, 3);
  ExpectColour(InkAt(*layers, 405, 250), kBrown, 3);
  ExpectColour(InkAt(*layers, 101, 215), kBlack, 3);
  ExpectColour(InkAt(*layers, 101, 195), kBlack, 3);
}

// A letter drawn with a stroke that fades (as thin strokes do in a soft scan) is one mark of one
// ink, not pieces of several greys.
TEST(SplitPage, ShadesOfOneInkMakeOneMark) {
  RgbBitmap page = Paper();
  Lines(page, kBlack);
  for (std::int32_t x = 20; x < 320; ++x) {
    const auto level = static_cast<std::uint8_t>(30 + (x - 20) / 4);
    for (std::int32_t y = 150; y < 153; ++y) {
      Paint(page, x, y, {level, level, level});
    }
  }
  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  const InkLayer* start = InkAt(*layers, 20, 151);
  for (std::int32_t x = 20; x < 320; x += 10) {
    EXPECT_EQ(InkAt(*layers, x, 151), start) << x;
  }
}

// Strokes a pixel wide come out pale even at their heart: they are painted in the strongest ink
// they are a shade of, that of the letters whose thick strokes show its full colour. A wide grey
// bar is an ink of its own.
TEST(SplitPage, ThinPaleStrokesArePaintedInTheirInk) {
  constexpr std::array<std::uint8_t, 3> kGrey = {130, 130, 130};
  constexpr std::array<std::uint8_t, 3> kDarkGrey = {90, 90, 90};
  RgbBitmap page = Paper();
  Lines(page, kBlack);
  for (int i = 0; i < 12; ++i) {
    for (std::int32_t d = 0; d < 16; ++d) {
      Paint(page, 20 + 26 * i + d, 130, kGrey);
      Paint(page, 20 + 26 * i + d, 150, kGrey);
      Paint(page, 20 + 26 * i, 130 + d + 4, kGrey);
      Paint(page, 20 + 26 * i + 15, 130 + d + 4, kGrey);
    }
  }
  for (std::int32_t y = 250; y < 258; ++y) {
    for (std::int32_t x = 20; x < 300; ++x) {
      Paint(page, x, y, kDarkGrey);
    }
  }
  const auto layers = SplitPage(page, kDpi, false);
  ASSERT_TRUE(layers);
  ASSERT_EQ(layers->inks.size(), 2u);
  ExpectColour(InkAt(*layers, 21, 21), kBlack, 2);
  ExpectColour(InkAt(*layers, 25, 130), kBlack, 2);
  ExpectColour(InkAt(*layers, 100, 253), kDarkGrey, 2);
}

TEST(SplitPage, GreyPageGivesGreyLayers) {
  RgbBitmap page = Paper();
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      Paint(page, x, y, {235, 235, 235});
    }
  }
  for (int i = 0; i < 12; ++i) {
    Ring(page, 20 + 26 * i, 20, {30, 30, 30});
    Ring(page, 20 + 26 * i, 70, {130, 130, 130});
  }
  const auto layers = SplitPage(page, kDpi, true);
  ASSERT_TRUE(layers);
  EXPECT_TRUE(std::holds_alternative<GreyBitmap>(layers->background));
  ASSERT_EQ(layers->inks.size(), 2u);
  ExpectColour(InkAt(*layers, 21, 21), {30, 30, 30}, 2);
  ExpectColour(InkAt(*layers, 21, 71), {130, 130, 130}, 2);
}

// Below 200 dpi the masks are twice as fine as the page, their edges where the source's soft
// edges put them; at 200 dpi and above they have the page's own pixels.
TEST(SplitPage, LowResolutionPagesGetFinerMasks) {
  RgbBitmap page = Paper();
  Lines(page, kBlack);
  const auto fine = SplitPage(page, 150, false);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->maskScale, 2);
  ASSERT_EQ(fine->inks.size(), 1u);
  EXPECT_EQ(fine->inks[0].mask.Width(), 2 * kWidth);
  EXPECT_EQ(fine->inks[0].mask.Height(), 2 * kHeight);
  // The background keeps the page's own reduction.
  EXPECT_EQ(std::get<RgbBitmap>(fine->background).Width(), kWidth / kBackgroundReduction);
  EXPECT_TRUE(fine->inks[0].mask.IsBlack(2 * 21, 2 * 21));
  EXPECT_FALSE(fine->inks[0].mask.IsBlack(2 * 30, 2 * 34));
  // A stroke from column 20 to 22 covers new columns 40 to 45, not the paper beside it.
  EXPECT_TRUE(fine->inks[0].mask.IsBlack(40, 2 * 40));
  EXPECT_TRUE(fine->inks[0].mask.IsBlack(45, 2 * 40));
  EXPECT_FALSE(fine->inks[0].mask.IsBlack(37, 2 * 40));
  EXPECT_FALSE(fine->inks[0].mask.IsBlack(48, 2 * 40));

  const auto plain = SplitPage(page, 200, false);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->maskScale, 1);
  EXPECT_EQ(plain->inks[0].mask.Width(), kWidth);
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
