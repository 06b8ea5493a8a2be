#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jbig2/jbig2_encoder.h"
#include "jbig2/leftover_regions.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::HaveProgram;
using pagefold::testing::ScopedTempDir;

void FillRect(BilevelBitmap& page, std::int32_t x0, std::int32_t y0, std::int32_t w,
              std::int32_t h) {
  for (std::int32_t y = y0; y < y0 + h; ++y) {
    for (std::int32_t x = x0; x < x0 + w; ++x) {
      page.SetBlack(x, y, true);
    }
  }
}

std::int64_t BlackPixels(const BilevelBitmap& bitmap) {
  std::int64_t count = 0;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      count += bitmap.IsBlack(x, y) ? 1 : 0;
    }
  }
  return count;
}

GlyphShape SolidShape(int width, int height) {
  GlyphShape shape(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      shape.SetBlack(x, y);
    }
  }
  shape.Seal();
  return shape;
}

// A frame round the page is cut into pieces along its sides, so no region spans the text in the
// middle, and every pixel of it lands in exactly one region.
TEST(LeftoverRegionsTest, FrameIsCutIntoSidesWithoutLosingInk) {
  BilevelBitmap frame(1600, 2000);
  FillRect(frame, 10, 10, 1580, 3);
  FillRect(frame, 10, 1987, 1580, 3);
  FillRect(frame, 10, 10, 3, 1980);
  FillRect(frame, 1587, 10, 3, 1980);
  const std::int64_t ink = BlackPixels(frame);
  const LeftoverPlan plan = PlanLeftovers(frame, {});
  EXPECT_GT(plan.regions.size(), 1u);
  std::int64_t coded = 0;
  for (const Leftover& region : plan.regions) {
    coded += BlackPixels(region.bitmap);
    const bool coversMiddle = region.x <= 800 && region.y <= 1000 &&
                              region.x + region.bitmap.Width() > 800 &&
                              region.y + region.bitmap.Height() > 1000;
    EXPECT_FALSE(coversMiddle) << region.x << "," << region.y << " " << region.bitmap.Width() << "x"
                               << region.bitmap.Height();
  }
  EXPECT_EQ(coded, ink);
}

struct AbsorbCase {
  const char* name;
  std::int32_t x, y;  // top-left corner of the small component
  int width, height;  // its size (solid)
  bool absorbed;      // whether the generic region takes it in
};

class AbsorbTest : public ::testing::TestWithParam<AbsorbCase> {};

// Beside a 300 x 300 block of large ink: specks close to it join it, a letter-sized shape beside
// it and specks far away stay symbols.
TEST_P(AbsorbTest, SmallComponentsBesideLargeInk) {
  BilevelBitmap large(2000, 2000);
  FillRect(large, 100, 100, 300, 300);
  // A white ring round the component keeps it apart from the block where it lies inside.
  for (std::int32_t y = GetParam().y - 1; y <= GetParam().y + GetParam().height; ++y) {
    for (std::int32_t x = GetParam().x - 1; x <= GetParam().x + GetParam().width; ++x) {
      large.SetBlack(x, y, false);
    }
  }
  const std::int64_t largeInk = BlackPixels(large);
  const GlyphShape shape = SolidShape(GetParam().width, GetParam().height);
  const LeftoverPlan plan = PlanLeftovers(large, {{GetParam().x, GetParam().y, &shape}});
  ASSERT_EQ(plan.absorbed.size(), 1u);
  EXPECT_EQ(plan.absorbed[0], GetParam().absorbed);
  std::int64_t coded = 0;
  for (const Leftover& region : plan.regions) {
    coded += BlackPixels(region.bitmap);
  }
  EXPECT_EQ(coded, largeInk + (GetParam().absorbed ? shape.BlackCount() : 0));
}

INSTANTIATE_TEST_SUITE_P(Components, AbsorbTest,
                         ::testing::Values(AbsorbCase{"SpeckInAHole", 250, 250, 1, 1, true},
                                           AbsorbCase{"SpeckBeside", 405, 250, 2, 1, true},
                                           AbsorbCase{"SpeckFarAway", 1500, 1500, 1, 1, false},
                                           AbsorbCase{"LetterBeside", 420, 120, 30, 30, false}),
                         [](const ::testing::TestParamInfo<AbsorbCase>& info) {
                           return info.param.name;
                         });

// A page with a picture-like block full of holes and specks, a frame and identical letters
// comes back from jbig2dec exactly.
TEST(LeftoverRegionsTest, PictureFrameAndSpecksDecodeExactly) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  BilevelBitmap page(1200, 1500);
  FillRect(page, 5, 5, 1190, 2);
  FillRect(page, 5, 5, 2, 1490);
  FillRect(page, 100, 600, 500, 400);
  for (std::int32_t y = 600; y < 1000; y += 7) {
    for (std::int32_t x = 100 + (y % 5); x < 600; x += 9) {
      page.SetBlack(x, y, false);       // holes in the picture
      page.SetBlack(x + 505, y, true);  // and specks beside it
    }
  }
  for (std::int32_t x = 100; x < 1000; x += 40) {
    FillRect(page, x, 200, 20, 30);
  }
  const ScopedTempDir dir;
  const auto decoded = testing::DecodeWithJbig2dec(dir, EncodeJbig2File(page, {true, 0.4005}));
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  EXPECT_TRUE(decoded.run.output.empty()) << decoded.run.output;
  EXPECT_TRUE(testing::SamePixels(*decoded.page, page));
}

}  // namespace
}  // namespace pagefold::jbig2
