#include "jbig2/glyph_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "jbig2/stroke_lengths.h"

namespace pagefold::jbig2 {
namespace {

using Row = GlyphShape::Row;
constexpr int kWords = GlyphShape::kMaxWords;

// Share of the larger shape's black pixels that may differ; scanned glyphs with speckled strokes
// reach a third.
constexpr double kMaxDifferingShare = 0.35;
// Blob sizes allowed: a pixel or two of noise, more for large shapes whose strokes are thick.
// Scanned outlines wander by a pixel along whole strokes, so the blob of all differing pixels
// may be larger than the blob left once that edge jitter is taken out.
constexpr int kMinBlobAllowance = 2;
constexpr int kBlackPixelsPerDifferingPixel = 20;
constexpr int kBlackPixelsPerOffEdgePixel = 50;
constexpr int kBlackPixelsPerUnexplainedPixel = 150;
// Small marks (quotes, apostrophes, dots, commas, dashes) are told apart by a few pixels: a
// straight quote from a curly one, a comma from a full stop. Shapes of at most this many black
// pixels may differ in a smaller share, and in blobs of at most one pixel. Noisy scans of such
// marks then code more symbols, which costs little: they are small.
constexpr int kSmallGlyphPixels = 100;
constexpr double kSmallGlyphDifferingShare = 0.1;
constexpr int kSmallGlyphBlobAllowance = 1;
// Strokes may come out a pixel or so longer or shorter in one copy than in another, but not one
// stroke longer and another shorter by more than this in all: that is how 未 differs from 末.
constexpr int kMaxStrokeLengthSpread = 3;

// A canvas row of W words. The measures are written for any W and run with the fewest words the
// canvas needs: most glyphs fit one word, where every row operation is a single instruction.
template <int W>
using CanvasRow = std::array<std::uint64_t, W>;

// The first W words of a shape's row moved right by `shift` pixels (0 <= shift < 64). The canvas
// is wide enough that no black pixel is dropped.
template <int W>
CanvasRow<W> ShiftedWords(const Row& row, int shift) {
  CanvasRow<W> out{};
  for (int w = 0; w < W; ++w) {
    const std::uint64_t carried = w > 0 && shift > 0 ? row[w - 1] >> (64 - shift) : 0;
    out[w] = (row[w] << shift) | carried;
  }
  return out;
}

// The same for row y, white outside the shape.
template <int W>
CanvasRow<W> ShiftedWords(const GlyphShape& shape, int y, int shift) {
  return y < 0 || y >= shape.Height() ? CanvasRow<W>{} : ShiftedWords<W>(shape.RowWords(y), shift);
}

// The two shapes drawn on a common canvas for one alignment.
class Overlay {
 public:
  Overlay(const GlyphShape& a, const GlyphShape& b, Alignment at)
      : a_(a), b_(b), at_(at), x0_(std::min(0, at.dx)), y0_(std::min(0, at.dy)) {
    height_ = std::max(a.Height(), at.dy + b.Height()) - y0_;
    width_ = std::max(a.Width(), at.dx + b.Width()) - x0_;
    words_ = std::min(kWords, (width_ + 63) / 64);
  }

  // Every row shift stays below one word and the canvas within a row.
  bool Fits() const { return width_ <= kWords * 64 && -x0_ < 64 && at_.dx - x0_ < 64; }
  int Height() const { return height_; }
  // Words per canvas row that can hold black pixels.
  int Words() const { return words_; }
  const GlyphShape& A() const { return a_; }
  const GlyphShape& B() const { return b_; }
  const Alignment& At() const { return at_; }

  template <int W>
  CanvasRow<W> RowOfA(int r) const {
    return ShiftedWords<W>(a_, r + y0_, -x0_);
  }
  template <int W>
  CanvasRow<W> RowOfB(int r) const {
    return ShiftedWords<W>(b_, r + y0_ - at_.dy, at_.dx - x0_);
  }
  // The rows of A that rows of B lie on are SharedBegin() .. SharedEnd()-1, when there are any.
  int SharedBegin() const { return std::max(0, at_.dy); }
  int SharedEnd() const { return std::min(a_.Height(), at_.dy + b_.Height()); }
  // Shifts of A's and B's rows onto the canvas.
  int ShiftOfA() const { return -x0_; }
  int ShiftOfB() const { return at_.dx - x0_; }

 private:
  const GlyphShape& a_;
  const GlyphShape& b_;
  Alignment at_;
  int x0_;
  int y0_;
  int width_ = 0;
  int height_ = 0;
  int words_ = 1;
};

// Black pixels of rows from .. to-1 of a shape added to `count`.
int AddBlack(const GlyphShape& shape, int from, int to, int count) {
  for (int y = from; y < to; ++y) {
    count += shape.RowCount(y);
  }
  return count;
}

// Fewest pixels black in one shape only when B's row y lies on A's row y + dy, whatever the
// horizontal shift: a row differs in at least the difference of its black counts in the two
// shapes, and rows only one shape covers differ in all their black pixels. Found from the row
// counts alone, it rules out a vertical offset at a fraction of the cost of counting.
int RowCountBound(const GlyphShape& a, const GlyphShape& b, int dy) {
  int shared = 0;
  const int end = std::min(a.Height(), dy + b.Height());
  for (int y = std::max(0, dy); y < end; ++y) {
    shared += std::min(a.RowCount(y), b.RowCount(y - dy));
  }
  return a.BlackCount() + b.BlackCount() - 2 * shared;
}

// Pixels black in one shape only; counting stops once it passes `limit`, so only a count within
// it is exact. Rows that only one shape covers differ in their black pixels, which are known.
template <int W>
int CountDiffering(const Overlay& overlay, int limit) {
  const GlyphShape& a = overlay.A();
  const GlyphShape& b = overlay.B();
  const int dy = overlay.At().dy;
  const int begin = overlay.SharedBegin();
  const int end = std::max(begin, overlay.SharedEnd());
  // Rows of A above and below B's, then rows of B above and below A's (in B's own rows).
  int count = AddBlack(a, 0, std::min(begin, a.Height()), 0);
  count = AddBlack(a, end, a.Height(), count);
  count = AddBlack(b, 0, std::min(begin, b.Height() + dy) - dy, count);
  count = AddBlack(b, std::max(end, dy) - dy, b.Height(), count);
  const int shiftA = overlay.ShiftOfA();
  const int shiftB = overlay.ShiftOfB();
  for (int y = begin; y < end && count <= limit; ++y) {
    const CanvasRow<W> rowA = ShiftedWords<W>(a.RowWords(y), shiftA);
    const CanvasRow<W> rowB = ShiftedWords<W>(b.RowWords(y - dy), shiftB);
    for (int w = 0; w < W; ++w) {
      count += std::popcount(rowA[w] ^ rowB[w]);
    }
  }
  return count;
}

int CountDiffering(const Overlay& overlay, int limit) {
  switch (overlay.Words()) {
    case 1:
      return CountDiffering<1>(overlay, limit);
    case 2:
      return CountDiffering<2>(overlay, limit);
    case 3:
      return CountDiffering<3>(overlay, limit);
    default:
      return CountDiffering<4>(overlay, limit);
  }
}

// A canvas row moved one pixel towards lower or higher x.
template <int W>
CanvasRow<W> ShiftedLower(const CanvasRow<W>& row) {
  CanvasRow<W> out{};
  for (int w = 0; w < W; ++w) {
    out[w] = (row[w] >> 1) | (w + 1 < W ? row[w + 1] << 63 : 0);
  }
  return out;
}

template <int W>
CanvasRow<W> ShiftedHigher(const CanvasRow<W>& row) {
  CanvasRow<W> out{};
  for (int w = 0; w < W; ++w) {
    out[w] = (row[w] << 1) | (w > 0 ? row[w - 1] >> 63 : 0);
  }
  return out;
}

// A run of black pixels x0 .. x1-1 of a canvas row, as a node of the union-find forest of
// blobs; `size` counts the pixels of the blob at its root.
struct BlobRun {
  int x0;
  int x1;
  std::uint32_t parent;
  int size;
};

std::uint32_t Root(std::vector<BlobRun>& runs, std::uint32_t i) {
  while (runs[i].parent != i) {
    runs[i].parent = runs[runs[i].parent].parent;
    i = runs[i].parent;
  }
  return i;
}

// Size of the largest 8-connected blob, from the runs of each row joined to the touching runs
// of the row above. `runs` is working space.
template <int W>
int LargestBlob(std::span<const CanvasRow<W>> rows, std::vector<BlobRun>& runs) {
  runs.clear();
  std::size_t aboveBegin = 0;
  std::size_t aboveEnd = 0;
  int largest = 0;
  for (const CanvasRow<W>& row : rows) {
    const std::size_t begin = runs.size();
    std::size_t above = aboveBegin;
    for (int x0 = NextPixel(row, 0, true); x0 < W * 64;) {
      const int x1 = NextPixel(row, x0, false);
      const auto run = static_cast<std::uint32_t>(runs.size());
      runs.push_back({x0, x1, run, x1 - x0});
      while (above < aboveEnd && runs[above].x1 < x0) {
        ++above;
      }
      // The new run stays the root of its blob: the blobs it touches are hung under it.
      for (std::size_t j = above; j < aboveEnd && runs[j].x0 <= x1; ++j) {
        const std::uint32_t b = Root(runs, static_cast<std::uint32_t>(j));
        if (b != run) {
          runs[b].parent = run;
          runs[run].size += runs[b].size;
        }
      }
      largest = std::max(largest, runs[run].size);
      if (x1 >= W * 64) {
        break;
      }
      x0 = NextPixel(row, x1, true);
    }
    aboveBegin = begin;
    aboveEnd = runs.size();
  }
  return largest;
}

// Both shapes drawn once on the overlay's canvas, with room for a measure's rows. The buffers
// outlive a comparison: the classifier compares thousands of pairs, and allocating them for each
// cost more than some of the measures.
template <int W>
class Canvases {
 public:
  explicit Canvases(const Overlay& overlay) : height_(overlay.Height()) {
    Buffers& buffers = Scratch();
    for (std::vector<CanvasRow<W>>* rows : {&buffers.a, &buffers.b, &buffers.measured}) {
      if (rows->size() < static_cast<std::size_t>(height_)) {
        rows->resize(static_cast<std::size_t>(height_));
      }
    }
    for (int r = 0; r < height_; ++r) {
      buffers.a[r] = overlay.RowOfA<W>(r);
      buffers.b[r] = overlay.RowOfB<W>(r);
    }
  }

  int Height() const { return height_; }
  std::span<const CanvasRow<W>> A() const { return {Scratch().a.data(), Rows()}; }
  std::span<const CanvasRow<W>> B() const { return {Scratch().b.data(), Rows()}; }
  // Rows for a measure to fill in.
  std::span<CanvasRow<W>> Measured() const { return {Scratch().measured.data(), Rows()}; }
  // Size of the largest blob of the measured rows.
  int LargestMeasuredBlob() const {
    return LargestBlob<W>(std::span<const CanvasRow<W>>(Measured()), Scratch().runs);
  }

 private:
  struct Buffers {
    std::vector<CanvasRow<W>> a;
    std::vector<CanvasRow<W>> b;
    std::vector<CanvasRow<W>> measured;
    std::vector<BlobRun> runs;
  };
  static Buffers& Scratch() {
    thread_local Buffers buffers;
    return buffers;
  }
  std::size_t Rows() const { return static_cast<std::size_t>(height_); }

  int height_;
};

// Row r of a canvas, white above and below it.
template <int W>
CanvasRow<W> RowAt(std::span<const CanvasRow<W>> rows, int r) {
  return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)]
                                                     : CanvasRow<W>{};
}

// Row r of a canvas with every black pixel widened by one to either side.
template <int W>
CanvasRow<W> WidenedRow(std::span<const CanvasRow<W>> rows, int r) {
  const CanvasRow<W> row = RowAt<W>(rows, r);
  const CanvasRow<W> left = ShiftedLower<W>(row);
  const CanvasRow<W> right = ShiftedHigher<W>(row);
  CanvasRow<W> out{};
  for (int w = 0; w < W; ++w) {
    out[w] = row[w] | left[w] | right[w];
  }
  return out;
}

// Pixels of one shape more than a pixel away from every black pixel of the other (the 3x3
// dilation of the other leaves them out). Each row is worked out from the rows beside it as it
// is needed.
template <int W>
int LargestUnexplainedBlob(const Canvases<W>& canvases) {
  const std::span<const CanvasRow<W>> a = canvases.A();
  const std::span<const CanvasRow<W>> b = canvases.B();
  const std::span<CanvasRow<W>> unexplained = canvases.Measured();
  CanvasRow<W> aboveA{};
  CanvasRow<W> aboveB{};
  CanvasRow<W> hereA = WidenedRow<W>(a, 0);
  CanvasRow<W> hereB = WidenedRow<W>(b, 0);
  for (int r = 0; r < canvases.Height(); ++r) {
    const CanvasRow<W> belowA = WidenedRow<W>(a, r + 1);
    const CanvasRow<W> belowB = WidenedRow<W>(b, r + 1);
    for (int w = 0; w < W; ++w) {
      const std::uint64_t nearA = aboveA[w] | hereA[w] | belowA[w];
      const std::uint64_t nearB = aboveB[w] | hereB[w] | belowB[w];
      unexplained[r][w] = (a[r][w] & ~nearB) | (b[r][w] & ~nearA);
    }
    aboveA = hereA;
    aboveB = hereB;
    hereA = belowA;
    hereB = belowB;
  }
  return canvases.LargestMeasuredBlob();
}

template <int W>
int LargestDifferingBlob(const Canvases<W>& canvases) {
  const std::span<CanvasRow<W>> differing = canvases.Measured();
  for (int r = 0; r < canvases.Height(); ++r) {
    for (int w = 0; w < W; ++w) {
      differing[r][w] = canvases.A()[r][w] ^ canvases.B()[r][w];
    }
  }
  return canvases.LargestMeasuredBlob();
}

// Differing pixels that lie on the edge of the shape that has them and touch the other shape are
// the one-pixel jitter of a scanned outline; this leaves them out. A pixel is on the edge of a
// shape when one of its 4-neighbours is white, and touches a shape when one of them is black.
template <int W>
int LargestOffEdgeBlob(const Canvases<W>& canvases) {
  const std::span<const CanvasRow<W>> a = canvases.A();
  const std::span<const CanvasRow<W>> b = canvases.B();
  const std::span<CanvasRow<W>> offEdge = canvases.Measured();
  for (int r = 0; r < canvases.Height(); ++r) {
    const CanvasRow<W> leftA = ShiftedLower<W>(a[r]);
    const CanvasRow<W> rightA = ShiftedHigher<W>(a[r]);
    const CanvasRow<W> leftB = ShiftedLower<W>(b[r]);
    const CanvasRow<W> rightB = ShiftedHigher<W>(b[r]);
    const CanvasRow<W> upA = RowAt<W>(a, r - 1);
    const CanvasRow<W> downA = RowAt<W>(a, r + 1);
    const CanvasRow<W> upB = RowAt<W>(b, r - 1);
    const CanvasRow<W> downB = RowAt<W>(b, r + 1);
    for (int w = 0; w < W; ++w) {
      const std::uint64_t edgeOfA = ~(leftA[w] & rightA[w] & upA[w] & downA[w]);
      const std::uint64_t edgeOfB = ~(leftB[w] & rightB[w] & upB[w] & downB[w]);
      const std::uint64_t touchingA = leftA[w] | rightA[w] | upA[w] | downA[w];
      const std::uint64_t touchingB = leftB[w] | rightB[w] | upB[w] | downB[w];
      const std::uint64_t onlyA = a[r][w] & ~b[r][w];
      const std::uint64_t onlyB = b[r][w] & ~a[r][w];
      offEdge[r][w] = (onlyA & ~(edgeOfA & touchingB)) | (onlyB & ~(edgeOfB & touchingA));
    }
  }
  return canvases.LargestMeasuredBlob();
}

// The blob tests at one alignment, cheapest first; measures after the first that fails are left
// 0. True when all pass.
template <int W>
bool BlobsAllowed(const Overlay& overlay, int larger, int minBlobAllowance,
                  GlyphComparison& tried) {
  const Canvases<W> canvases(overlay);
  tried.largestDiffering = LargestDifferingBlob<W>(canvases);
  if (tried.largestDiffering > std::max(minBlobAllowance, larger / kBlackPixelsPerDifferingPixel)) {
    return false;
  }
  // Unexplained and off-edge pixels are differing pixels, so their blobs are no larger; they
  // need measuring only when the differing blob exceeds what they are allowed.
  const int unexplainedAllowed =
      std::max(minBlobAllowance, larger / kBlackPixelsPerUnexplainedPixel);
  tried.largestUnexplained = tried.largestDiffering <= unexplainedAllowed
                                 ? tried.largestDiffering
                                 : LargestUnexplainedBlob<W>(canvases);
  if (tried.largestUnexplained > unexplainedAllowed) {
    return false;
  }
  const int offEdgeAllowed = std::max(minBlobAllowance, larger / kBlackPixelsPerOffEdgePixel);
  tried.largestOffEdge = tried.largestDiffering <= offEdgeAllowed ? tried.largestDiffering
                                                                  : LargestOffEdgeBlob<W>(canvases);
  return tried.largestOffEdge <= offEdgeAllowed;
}

bool BlobsAllowed(const Overlay& overlay, int larger, int minBlobAllowance,
                  GlyphComparison& tried) {
  switch (overlay.Words()) {
    case 1:
      return BlobsAllowed<1>(overlay, larger, minBlobAllowance, tried);
    case 2:
      return BlobsAllowed<2>(overlay, larger, minBlobAllowance, tried);
    case 3:
      return BlobsAllowed<3>(overlay, larger, minBlobAllowance, tried);
    default:
      return BlobsAllowed<4>(overlay, larger, minBlobAllowance, tried);
  }
}

// The blob and stroke tests at one alignment, cheapest first; measures after the first that
// fails are left 0.
void JudgeAlignment(const GlyphShape& a, const GlyphShape& b, int larger, int minBlobAllowance,
                    GlyphComparison& tried) {
  if (!BlobsAllowed(Overlay(a, b, tried.alignment), larger, minBlobAllowance, tried)) {
    return;
  }
  tried.strokeLengthSpread =
      StrokeLengthSpread(a.Strokes(), b.Strokes(), tried.alignment.dx, tried.alignment.dy);
  tried.sameGlyph = tried.strokeLengthSpread <= kMaxStrokeLengthSpread;
}

}  // namespace

GlyphComparison CompareGlyphs(const GlyphShape& a, const GlyphShape& b) {
  GlyphComparison result;
  const int larger = std::max(a.BlackCount(), b.BlackCount());
  const int smaller = std::min(a.BlackCount(), b.BlackCount());
  const bool small = larger <= kSmallGlyphPixels;
  const double differingShare = small ? kSmallGlyphDifferingShare : kMaxDifferingShare;
  if (larger == 0 || smaller < larger * (1 - differingShare)) {
    result.differing = larger - smaller;
    return result;
  }
  // Copies of a rendered glyph are often exact: they meet at the centred alignment with nothing
  // differing, which is what every measure below would find.
  if (a.SamePixels(b)) {
    result.sameGlyph = true;
    return result;
  }
  const int baseX = static_cast<int>(std::lround(a.CentroidX() - b.CentroidX()));
  const int baseY = static_cast<int>(std::lround(a.CentroidY() - b.CentroidY()));
  // The alignments with the fewest differing pixels, the centred one first. Counting stops at
  // the most the shapes may differ, and then at the fewest found so far.
  const int allowed = static_cast<int>(differingShare * larger);
  // Alignments whose rows already differ in more pixels than allowed are not counted.
  const std::array<int, 3> rowBounds = {RowCountBound(a, b, baseY - 1), RowCountBound(a, b, baseY),
                                        RowCountBound(a, b, baseY + 1)};
  std::array<Alignment, 9> best;
  std::size_t bestCount = 0;
  int fewest = allowed;
  for (int step = 0; step < 9; ++step) {
    // Step 0 is the centred alignment; steps 1..8 go round it.
    const int around = step == 0 ? 4 : (step <= 4 ? step - 1 : step);
    const Alignment at{baseX + around % 3 - 1, baseY + around / 3 - 1};
    if (rowBounds[static_cast<std::size_t>(around / 3)] > fewest) {
      continue;
    }
    const Overlay overlay(a, b, at);
    if (!overlay.Fits()) {
      continue;
    }
    const int differing = CountDiffering(overlay, fewest);
    if (differing > fewest) {
      continue;
    }
    if (differing < fewest) {
      bestCount = 0;
      fewest = differing;
    }
    best[bestCount++] = at;
  }
  if (bestCount == 0) {
    result.differing = allowed + 1;
    return result;
  }
  result.alignment = best.front();
  result.differing = fewest;
  // Equally good alignments can leave differently shaped differences; the shapes are the same
  // glyph when one of them passes. Trying all of them also makes the test symmetric, as the
  // rounding of the centroid offset is not.
  for (std::size_t i = 0; i < bestCount; ++i) {
    GlyphComparison tried = result;
    tried.alignment = best[i];
    JudgeAlignment(a, b, larger, small ? kSmallGlyphBlobAllowance : kMinBlobAllowance, tried);
    if (tried.sameGlyph || i == 0) {
      result = tried;
    }
    if (tried.sameGlyph) {
      break;
    }
  }
  return result;
}

}  // namespace pagefold::jbig2
