#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "jbig2/bitmap_drawing.h"

namespace pagefold::jbig2 {
namespace {

BilevelBitmap RandomBitmap(std::int32_t width, std::int32_t height, unsigned seed) {
  std::mt19937 random(seed);
  BilevelBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      bitmap.SetBlack(x, y, random() % 2 == 0);
    }
  }
  return bitmap;
}

// Drawing ORs every pixel into place at any bit offset, clipped at all four edges, and leaves
// the canvas's other pixels alone; the crop of the drawn place gives the pixels back, and the
// check for drawing on white says whether drawing changes the canvas.
TEST(BitmapDrawingTest, DrawsAndCropsAtEveryOffsetAndEdge) {
  const BilevelBitmap canvasBefore = RandomBitmap(37, 21, 1);
  for (const std::int32_t width : {1, 7, 8, 9, 17}) {
    const BilevelBitmap bitmap = RandomBitmap(width, 5, static_cast<unsigned>(width));
    for (std::int32_t x = -10; x <= 40; ++x) {
      for (const std::int32_t y : {-3, 0, 8, 16, 18}) {
        BilevelBitmap canvas = canvasBefore;
        Draw(canvas, bitmap, x, y);
        bool anyInBox = false;
        bool changed = false;
        for (std::int32_t cy = 0; cy < canvas.Height(); ++cy) {
          for (std::int32_t cx = 0; cx < canvas.Width(); ++cx) {
            const bool inside = cx >= x && cx < x + width && cy >= y && cy < y + 5;
            const bool drawn = inside && bitmap.IsBlack(cx - x, cy - y);
            anyInBox = anyInBox || drawn;
            changed = changed || (drawn && !canvasBefore.IsBlack(cx, cy));
            ASSERT_EQ(canvas.IsBlack(cx, cy), canvasBefore.IsBlack(cx, cy) || drawn)
                << "width " << width << " at " << x << "," << y << " pixel " << cx << "," << cy;
          }
        }
        EXPECT_EQ(DrawsOnWhite(canvasBefore, bitmap, x, y), changed)
            << "width " << width << " at " << x << "," << y;
        EXPECT_FALSE(DrawsOnWhite(canvas, bitmap, x, y));
        BilevelBitmap onWhite(canvas.Width(), canvas.Height());
        Draw(onWhite, bitmap, x, y);
        EXPECT_EQ(AnyBlackIn(onWhite, x, y, width, 5), anyInBox);
        const BilevelBitmap crop = Crop(onWhite, x, y, width, 5);
        for (std::int32_t by = 0; by < 5; ++by) {
          for (std::int32_t bx = 0; bx < width; ++bx) {
            const bool onCanvas =
                x + bx >= 0 && x + bx < canvas.Width() && y + by >= 0 && y + by < canvas.Height();
            ASSERT_EQ(crop.IsBlack(bx, by), onCanvas && bitmap.IsBlack(bx, by));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace pagefold::jbig2
