#include "jbig2/glyph_shape.h"

#include <algorithm>
#include <array>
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

namespace {

// Sum of the places (0..63) of a word's black pixels. Bit k of a place is set in the pixels that
// mask k holds, so the sum is a sum of counts; written out, as the compiler keeps a loop over
// the masks.
int PlaceSum(std::uint64_t word) {
  return std::popcount(word & 0xAAAAAAAAAAAAAAAA) +
         (std::popcount(word & 0xCCCCCCCCCCCCCCCC) << 1) +
         (std::popcount(word & 0xF0F0F0F0F0F0F0F0) << 2) +
         (std::popcount(word & 0xFF00FF00FF00FF00) << 3) +
         (std::popcount(word & 0xFFFF0000FFFF0000) << 4) +
         (std::popcount(word & 0xFFFFFFFF00000000) << 5);
}

}  // namespace

void GlyphShape::Seal() {
  std::int64_t count = 0;
  std::int64_t sumX = 0;
  std::int64_t sumY = 0;
  // Words past the width are white.
  const int words = (width_ + 63) / 64;
  rowCounts_.assign(static_cast<std::size_t>(height_), 0);
  for (int y = 0; y < height_; ++y) {
    int rowCount = 0;
    for (int w = 0; w < words; ++w) {
      const std::uint64_t word = rows_[y][w];
      if (word == 0) {
        continue;
      }
      const int wordCount = std::popcount(word);
      rowCount += wordCount;
      sumX += static_cast<std::int64_t>(w) * 64 * wordCount + PlaceSum(word);
    }
    rowCounts_[static_cast<std::size_t>(y)] = static_cast<std::uint16_t>(rowCount);
    count += rowCount;
    sumY += static_cast<std::int64_t>(rowCount) * y;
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

namespace {

// Bitmaps keep the first pixel of a byte in its top bit, shapes in the lowest bit of a word.
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    int reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
      reversed |= ((value >> bit) & 1) << (7 - bit);
    }
    table[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}();

}  // namespace

BilevelBitmap GlyphShape::ToBitmap() const {
  BilevelBitmap bitmap(width_, height_);
  const int bytes = (width_ + 7) / 8;
  for (int y = 0; y < height_; ++y) {
    const Row& row = rows_[y];
    std::uint8_t* out = bitmap.Row(y).data();
    for (int b = 0; b < bytes; ++b) {
      const auto byte = static_cast<std::uint8_t>(row[b / 8] >> (8 * (b % 8)));
      out[b] = kReversedBytes[byte];
    }
  }
  return bitmap;
}

GlyphShape GlyphShapeOf(const BilevelBitmap& bitmap) {
  GlyphShape shape(bitmap.Width(), bitmap.Height());
  const int bytes = (bitmap.Width() + 7) / 8;
  const int tail = bitmap.Width() % 8;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* in = bitmap.Row(y).data();
    for (int b = 0; b < bytes; ++b) {
      std::uint8_t byte = in[b];
      if (b == bytes - 1 && tail != 0) {
        byte &= static_cast<std::uint8_t>(0xFF00 >> tail);
      }
      shape.rows_[y][b / 8] |= std::uint64_t{kReversedBytes[byte]} << (8 * (b % 8));
    }
  }
  shape.Seal();
  return shape;
}

}  // namespace pagefold::jbig2
