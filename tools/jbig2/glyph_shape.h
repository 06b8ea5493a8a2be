#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/bitmap.h"

namespace pagefold::jbig2 {

// Widest and tallest shape the symbol coder takes; larger components stay in the generic region.
inline constexpr int kMaxGlyphSize = 240;

// The longest stroke (run of black pixels, gaps of a pixel or two bridged) along each row and
// each column of a shape. Shifting a shape does not change it, so it is worked out once.
struct StrokeProfile {
  std::vector<std::uint16_t> rows;
  std::vector<std::uint16_t> columns;
};

// A small bilevel shape packed for fast comparison: 64-bit words per row, pixel x in bit x % 64
// of word x / 64 (least significant bit first), set = black. Bits past the width stay clear, so
// whole words can be counted and scanned.
class GlyphShape {
 public:
  // Room for a shape of kMaxGlyphSize shifted by a few pixels.
  static constexpr int kMaxWords = 4;
  using Row = std::array<std::uint64_t, kMaxWords>;

  GlyphShape() = default;
  GlyphShape(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsBlack(int x, int y) const { return (rows_[y][x >> 6] >> (x & 63)) & 1; }
  void SetBlack(int x, int y) { rows_[y][x >> 6] |= std::uint64_t{1} << (x & 63); }
  // Pixels x0 .. x1-1 of row y.
  void SetBlackRun(int x0, int x1, int y) {
    for (int w = x0 >> 6; w <= (x1 - 1) >> 6; ++w) {
      const int from = std::max(x0 - w * 64, 0);
      const int to = std::min(x1 - w * 64, 64);
      const std::uint64_t upTo = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
      rows_[y][w] |= upTo & (~std::uint64_t{0} << from);
    }
  }
  const Row& RowWords(int y) const { return rows_[y]; }

  int BlackCount() const;
  // Black pixels of row y.
  int RowCount(int y) const { return rowCounts_[static_cast<std::size_t>(y)]; }
  // The same size and the same pixels.
  bool SamePixels(const GlyphShape& other) const {
    return width_ == other.width_ && height_ == other.height_ && blackCount_ == other.blackCount_ &&
           rows_ == other.rows_;
  }
  // Mean position of the black pixels; (0, 0) for a white shape.
  double CentroidX() const { return centroidX_; }
  double CentroidY() const { return centroidY_; }
  // Worked out when first asked for: most shapes never need it.
  const StrokeProfile& Strokes() const;
  // Call after the last SetBlack so that counts and centroid are known.
  void Seal();

  // The first `words` words of row y moved right by `shift` pixels (0 <= shift < 64); pixels
  // beyond them are dropped and the other words are 0.
  Row ShiftedRow(int y, int shift, int words) const {
    // Whole-row loops of fixed length: a copy of a run-time number of words would call memmove.
    Row out{};
    const Row& row = rows_[y];
    if (shift == 0) {
      for (int w = 0; w < kMaxWords; ++w) {
        out[w] = w < words ? row[w] : 0;
      }
      return out;
    }
    for (int w = 0; w < kMaxWords; ++w) {
      const std::uint64_t carried = w > 0 ? row[w - 1] >> (64 - shift) : 0;
      out[w] = w < words ? (row[w] << shift) | carried : 0;
    }
    return out;
  }

  BilevelBitmap ToBitmap() const;

 private:
  int width_ = 0;
  int height_ = 0;
  int blackCount_ = 0;
  double centroidX_ = 0;
  double centroidY_ = 0;
  std::vector<Row> rows_;
  std::vector<std::uint16_t> rowCounts_;
  mutable std::optional<StrokeProfile> strokes_;

  friend GlyphShape GlyphShapeOf(const BilevelBitmap& bitmap);
};

// The shape of a bitmap no larger than GlyphShape takes, sealed.
GlyphShape GlyphShapeOf(const BilevelBitmap& bitmap);

// First pixel at or after `from` of a packed row of W words whose colour is `black`, or W * 64
// when it holds none. Inline, and as long as the row: the matcher and the stroke measures call
// it per run, most often on rows of a single word.
template <std::size_t W>
int NextPixel(const std::array<std::uint64_t, W>& row, int from, bool black) {
  constexpr int kBits = static_cast<int>(W) * 64;
  for (int w = from >> 6; w < static_cast<int>(W); ++w) {
    std::uint64_t word = black ? row[w] : ~row[w];
    if (w == from >> 6) {
      word &= ~std::uint64_t{0} << (from & 63);
    }
    if (word != 0) {
      return w * 64 + std::countr_zero(word);
    }
  }
  return kBits;
}

}  // namespace pagefold::jbig2
