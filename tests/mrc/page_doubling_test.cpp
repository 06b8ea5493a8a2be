// Doubling a page for masks finer than its pixels.
#include "mrc/page_doubling.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pagefold::mrc {
namespace {

TEST(Doubled, NewPixelsLieBetweenTheOldOnes) {
  // Black left of column 3, white from it; grey below row 2 whatever the column.
  RgbBitmap page(6, 4);
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 0; x < 6; ++x) {
      const std::uint8_t level = y >= 2 ? 100 : (x < 3 ? 0 : 200);
      for (int c = 0; c < 3; ++c) {
        page.Row(y)[3 * x + c] = level;
      }
    }
  }
  const RgbBitmap doubled = Doubled(page);
  ASSERT_EQ(doubled.Width(), 12);
  ASSERT_EQ(doubled.Height(), 8);
  const auto at = [&](std::int32_t x, std::int32_t y) { return doubled.Row(y)[3 * x + 1]; };
  // Along row 0 the edge between pixels 2 and 3 falls between new pixels 5 and 6.
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(4, 0), 0);
  EXPECT_EQ(at(5, 0), 50);
  EXPECT_EQ(at(6, 0), 150);
  EXPECT_EQ(at(7, 0), 200);
  EXPECT_EQ(at(11, 0), 200);
  // Down column 0 the edge between rows 1 and 2 falls between new rows 3 and 4.
  EXPECT_EQ(at(0, 3), 25);
  EXPECT_EQ(at(0, 4), 75);
  EXPECT_EQ(at(0, 7), 100);
  // The corner of both edges mixes all four.
  EXPECT_EQ(at(6, 3), (9 * 200 + 3 * 0 + 3 * 100 + 1 * 100 + 8) / 16);
}

}  // namespace
}  // namespace pagefold::mrc
