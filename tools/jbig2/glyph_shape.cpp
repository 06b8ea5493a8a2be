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
  for (int y = 0; y < height_; ++y) {
    for (int w = 0; w < kMaxWords; ++w) {
      std::uint64_t word = rows_[y][w];
      const int rowCount = std::popcount(word);
      count += rowCount;
      sumY += static_cast<std::int64_t>(rowCount) * y;
      while (word != 0) {
        sumX += w * 64 + std::countr_zero(word);
        word &= word - 1;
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
