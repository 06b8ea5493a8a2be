#include "jbig2/glyph_matcher.h"

#include <algorithm>
#include <bit>
#include <cmath>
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

  Row RowOfA(int r) const { return RowOf(a_, r + y0_, -x0_); }
  Row RowOfB(int r) const { return RowOf(b_, r + y0_ - at_.dy, at_.dx - x0_); }
  // The same when the canvas is one word wide.
  std::uint64_t WordOfA(int r) const { return WordOf(a_, r + y0_, -x0_); }
  std::uint64_t WordOfB(int r) const { return WordOf(b_, r + y0_ - at_.dy, at_.dx - x0_); }

 private:
  Row RowOf(const GlyphShape& shape, int y, int shift) const {
    if (y < 0 || y >= shape.Height()) {
      return Row{};
    }
    return shape.ShiftedRow(y, shift, words_);
  }
  static std::uint64_t WordOf(const GlyphShape& shape, int y, int shift) {
    return y < 0 || y >= shape.Height() ? 0 : shape.RowWords(y)[0] << shift;
  }

  const GlyphShape& a_;
  const GlyphShape& b_;
  Alignment at_;
  int x0_;
  int y0_;
  int width_ = 0;
  int height_ = 0;
  int words_ = 1;
};

// Pixels black in one shape only; counting stops once it passes `limit`.
int CountDiffering(const Overlay& overlay, int limit) {
  int count = 0;
  if (overlay.Words() == 1) {
    // Most glyphs fit one word: a shift each and no row copies.
    for (int r = 0; r < overlay.Height() && count <= limit; ++r) {
      count += std::popcount(overlay.WordOfA(r) ^ overlay.WordOfB(r));
    }
    return count;
  }
  for (int r = 0; r < overlay.Height() && count <= limit; ++r) {
    const Row a = overlay.RowOfA(r);
    const Row b = overlay.RowOfB(r);
    for (int w = 0; w < overlay.Words(); ++w) {
      count += std::popcount(a[w] ^ b[w]);
    }
  }
  return count;
}

// A canvas row moved one pixel towards lower or higher x, within the first `words` words.
Row ShiftedLower(const Row& row, int words) {
  Row out{};
  for (int w = 0; w < words; ++w) {
    out[w] = (row[w] >> 1) | (w + 1 < words ? row[w + 1] << 63 : 0);
  }
  return out;
}

Row ShiftedHigher(const Row& row, int words) {
  Row out{};
  for (int w = 0; w < words; ++w) {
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
// of the row above.
int LargestBlob(const std::vector<Row>& rows, int words) {
  std::vector<BlobRun> runs;
  runs.reserve(rows.size() * 2);
  std::size_t aboveBegin = 0;
  std::size_t aboveEnd = 0;
  int largest = 0;
  for (const Row& row : rows) {
    const std::size_t begin = runs.size();
    std::size_t above = aboveBegin;
    for (int x0 = NextPixel(row, 0, true, words); x0 < words * 64;) {
      const int x1 = NextPixel(row, x0, false, words);
      const auto run = static_cast<std::uint32_t>(runs.size());
      runs.push_back({x0, x1, run, x1 - x0});
      while (above < aboveEnd && runs[above].x1 < x0) {
        ++above;
      }
      for (std::size_t j = above; j < aboveEnd && runs[j].x0 <= x1; ++j) {
        const std::uint32_t a = Root(runs, run);
        const std::uint32_t b = Root(runs, static_cast<std::uint32_t>(j));
        if (a != b) {
          runs[b].parent = a;
          runs[a].size += runs[b].size;
        }
      }
      largest = std::max(largest, runs[Root(runs, run)].size);
      if (x1 >= words * 64) {
        break;
      }
      x0 = NextPixel(row, x1, true, words);
    }
    aboveBegin = begin;
    aboveEnd = runs.size();
  }
  return largest;
}

// Both shapes drawn once on the overlay's canvas.
struct Canvases {
  std::vector<Row> a;
  std::vector<Row> b;
  int words;  // words of a row that can hold black pixels

  explicit Canvases(const Overlay& overlay)
      : a(overlay.Height()), b(overlay.Height()), words(overlay.Words()) {
    for (int r = 0; r < overlay.Height(); ++r) {
      a[r] = overlay.RowOfA(r);
      b[r] = overlay.RowOfB(r);
    }
  }
};

// Row r of a canvas, white above and below it.
const Row& RowAt(const std::vector<Row>& rows, int r) {
  static constexpr Row kWhite{};
  return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : kWhite;
}

// Row r of a canvas with every black pixel widened by one to either side.
Row WidenedRow(const std::vector<Row>& rows, int r, int words) {
  const Row& row = RowAt(rows, r);
  const Row left = ShiftedLower(row, words);
  const Row right = ShiftedHigher(row, words);
  Row out{};
  for (int w = 0; w < words; ++w) {
    out[w] = row[w] | left[w] | right[w];
  }
  return out;
}

// Pixels of one shape more than a pixel away from every black pixel of the other (the 3x3
// dilation of the other leaves them out); only the first `words` words hold pixels. Each row is
// worked out from the rows beside it as it is needed.
int LargestUnexplainedBlob(const Canvases& canvases) {
  const std::vector<Row>& a = canvases.a;
  const std::vector<Row>& b = canvases.b;
  const int words = canvases.words;
  const int height = static_cast<int>(a.size());
  std::vector<Row> unexplained(a.size());
  Row aboveA{};
  Row aboveB{};
  Row hereA = WidenedRow(a, 0, words);
  Row hereB = WidenedRow(b, 0, words);
  for (int r = 0; r < height; ++r) {
    const Row belowA = WidenedRow(a, r + 1, words);
    const Row belowB = WidenedRow(b, r + 1, words);
    for (int w = 0; w < words; ++w) {
      const std::uint64_t nearA = aboveA[w] | hereA[w] | belowA[w];
      const std::uint64_t nearB = aboveB[w] | hereB[w] | belowB[w];
      unexplained[r][w] = (a[r][w] & ~nearB) | (b[r][w] & ~nearA);
    }
    aboveA = hereA;
    aboveB = hereB;
    hereA = belowA;
    hereB = belowB;
  }
  return LargestBlob(unexplained, words);
}

int LargestDifferingBlob(const Canvases& canvases) {
  std::vector<Row> differing(canvases.a.size());
  for (std::size_t r = 0; r < differing.size(); ++r) {
    for (int w = 0; w < canvases.words; ++w) {
      differing[r][w] = canvases.a[r][w] ^ canvases.b[r][w];
    }
  }
  return LargestBlob(differing, canvases.words);
}

// Differing pixels that lie on the edge of the shape that has them and touch the other shape are
// the one-pixel jitter of a scanned outline; this leaves them out. A pixel is on the edge of a
// shape when one of its 4-neighbours is white, and touches a shape when one of them is black.
int LargestOffEdgeBlob(const Canvases& canvases) {
  const std::vector<Row>& a = canvases.a;
  const std::vector<Row>& b = canvases.b;
  const int words = canvases.words;
  const int height = static_cast<int>(a.size());
  std::vector<Row> offEdge(a.size());
  for (int r = 0; r < height; ++r) {
    const Row leftA = ShiftedLower(a[r], words);
    const Row rightA = ShiftedHigher(a[r], words);
    const Row leftB = ShiftedLower(b[r], words);
    const Row rightB = ShiftedHigher(b[r], words);
    const Row& upA = RowAt(a, r - 1);
    const Row& downA = RowAt(a, r + 1);
    const Row& upB = RowAt(b, r - 1);
    const Row& downB = RowAt(b, r + 1);
    for (int w = 0; w < words; ++w) {
      const std::uint64_t edgeOfA = ~(leftA[w] & rightA[w] & upA[w] & downA[w]);
      const std::uint64_t edgeOfB = ~(leftB[w] & rightB[w] & upB[w] & downB[w]);
      const std::uint64_t touchingA = leftA[w] | rightA[w] | upA[w] | downA[w];
      const std::uint64_t touchingB = leftB[w] | rightB[w] | upB[w] | downB[w];
      const std::uint64_t onlyA = a[r][w] & ~b[r][w];
      const std::uint64_t onlyB = b[r][w] & ~a[r][w];
      offEdge[r][w] = (onlyA & ~(edgeOfA & touchingB)) | (onlyB & ~(edgeOfB & touchingA));
    }
  }
  return LargestBlob(offEdge, words);
}

// The blob and stroke tests at one alignment, cheapest first; measures after the first that
// fails are left 0.
void JudgeAlignment(const GlyphShape& a, const GlyphShape& b, int larger, int minBlobAllowance,
                    GlyphComparison& tried) {
  const Canvases canvases(Overlay(a, b, tried.alignment));
  tried.largestDiffering = LargestDifferingBlob(canvases);
  if (tried.largestDiffering > std::max(minBlobAllowance, larger / kBlackPixelsPerDifferingPixel)) {
    return;
  }
  // Unexplained and off-edge pixels are differing pixels, so their blobs are no larger; they
  // need measuring only when the differing blob exceeds what they are allowed.
  const int unexplainedAllowed =
      std::max(minBlobAllowance, larger / kBlackPixelsPerUnexplainedPixel);
  tried.largestUnexplained = tried.largestDiffering <= unexplainedAllowed
                                 ? tried.largestDiffering
                                 : LargestUnexplainedBlob(canvases);
  if (tried.largestUnexplained > unexplainedAllowed) {
    return;
  }
  const int offEdgeAllowed = std::max(minBlobAllowance, larger / kBlackPixelsPerOffEdgePixel);
  tried.largestOffEdge = tried.largestDiffering <= offEdgeAllowed ? tried.largestDiffering
                                                                  : LargestOffEdgeBlob(canvases);
  if (tried.largestOffEdge > offEdgeAllowed) {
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
  std::vector<Alignment> best;
  int fewest = allowed;
  for (int step = 0; step < 9; ++step) {
    // Step 0 is the centred alignment; steps 1..8 go round it.
    const int around = step == 0 ? 4 : (step <= 4 ? step - 1 : step);
    const Alignment at{baseX + around % 3 - 1, baseY + around / 3 - 1};
    const Overlay overlay(a, b, at);
    if (!overlay.Fits()) {
      continue;
    }
    const int differing = CountDiffering(overlay, fewest);
    if (differing > fewest) {
      continue;
    }
    if (differing < fewest) {
      best.clear();
      fewest = differing;
    }
    best.push_back(at);
  }
  if (best.empty()) {
    result.differing = allowed + 1;
    return result;
  }
  result.alignment = best.front();
  result.differing = fewest;
  // Equally good alignments can leave differently shaped differences; the shapes are the same
  // glyph when one of them passes. Trying all of them also makes the test symmetric, as the
  // rounding of the centroid offset is not.
  for (const Alignment& alignment : best) {
    GlyphComparison tried = result;
    tried.alignment = alignment;
    JudgeAlignment(a, b, larger, small ? kSmallGlyphBlobAllowance : kMinBlobAllowance, tried);
    if (tried.sameGlyph || &alignment == &best.front()) {
      result = tried;
    }
    if (tried.sameGlyph) {
      break;
    }
  }
  return result;
}

}  // namespace pagefold::jbig2
