#include "jbig2/glyph_shape.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "jbig2/stroke_lengths.h"

namespace pagefold::jbig2 {

GlyphShape::GlyphShape(int width, int height)
    : width_(width), height_(height), rows_(static_cast<std::size_t>(height), Row{}) {
  if (width < 1 || height < 1 || width > kMaxWords * 64) {
    throw std::invalid_argument("glyph shape size out of range");
  }
}

int GlyphShape::BlackCount() const {
  return blackCount_;
}

void GlyphShape::Seal() {
  std::int64_t count = 0;
  std::int64_t sumX = 0;
  std::int64_t sumY = 0;
  // Bit k of a pixel's place within its word is set in the pixels that mask k holds, so the
  // places of a word's black pixels add up to a sum of counts.
  constexpr std::uint64_t kPlaceBits[] = {0xAAAAAAAAAAAAAAAA, 0xCCCCCCCCCCCCCCCC,
                                          0xF0F0F0F0F0F0F0F0, 0xFF00FF00FF00FF00,
                                          0xFFFF0000FFFF0000, 0xFFFFFFFF00000000};
  for (int y = 0; y < height_; ++y) {
    for (int w = 0; w < kMaxWords; ++w) {
      const std::uint64_t word = rows_[y][w];
      if (word == 0) {
        continue;
      }
      const int rowCount = std::popcount(word);
      count += rowCount;
      sumY += static_cast<std::int64_t>(rowCount) * y;
      sumX += static_cast<std::int64_t>(w) * 64 * rowCount;
      for (int k = 0; k < 6; ++k) {
        sumX += static_cast<std::int64_t>(std::popcount(word & kPlaceBits[k])) << k;
      }
    }
  }
  blackCount_ = static_cast<int>(count);
  if (count > 0) {
    centroidX_ = static_cast<double>(sumX) / static_cast<double>(count);
    centroidY_ = static_cast<double>(sumY) / static_cast<double>(count);
  }
}

const StrokeProfile& GlyphShape::Strokes() const {
  if (!strokes_) {
    strokes_ = StrokeProfileOf(rows_, width_);
  }
  return *strokes_;
}

BilevelBitmap GlyphShape::ToBitmap() const {
  BilevelBitmap bitmap(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      if (IsBlack(x, y)) {
        bitmap.SetBlack(x, y, true);
      }
    }
  }
  return bitmap;
}

GlyphShape GlyphShapeOf(const BilevelBitmap& bitmap) {
  GlyphShape shape(bitmap.Width(), bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (bitmap.IsBlack(x, y)) {
        shape.SetBlack(x, y);
      }
    }
  }
  shape.Seal();
  return shape;
}

}  // namespace pagefold::jbig2
