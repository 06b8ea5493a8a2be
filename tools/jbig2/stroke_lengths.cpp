#include "jbig2/stroke_lengths.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace pagefold::jbig2 {
namespace {

using Row = GlyphShape::Row;

// A run this long is a stroke along the line rather than a stroke crossing it.
constexpr int kStrokeLength = 8;
// Gaps this wide inside a stroke are scanning noise and do not cut it.
constexpr int kBridgedGap = 2;

constexpr int kWords = GlyphShape::kMaxWords;

// A row or column of W words. A line is worked out with the fewest words that hold it: most
// glyphs fit one word in both directions.
template <int W>
using Line = std::array<std::uint64_t, W>;

// The line with every white gap of up to kBridgedGap pixels between black pixels filled. Beyond
// the W words the line is white: a gap there has no black pixel to its right.
template <int W>
Line<W> Bridged(const Line<W>& line) {
  Line<W> out{};
  for (int w = 0; w < W; ++w) {
    std::uint64_t toTheLeft = 0;
    std::uint64_t toTheRight = 0;
    for (int by = 1; by <= kBridgedGap; ++by) {
      toTheLeft |= (line[w] << by) | (w > 0 ? line[w - 1] >> (64 - by) : 0);
      toTheRight |= (line[w] >> by) | (w + 1 < W ? line[w + 1] << (64 - by) : 0);
    }
    out[w] = line[w] | (toTheLeft & toTheRight);
  }
  return out;
}

// The longest run of black pixels, small gaps bridged; 0 when the line has too few black pixels
// for a stroke.
template <int W>
int LongestStroke(const Line<W>& line) {
  int total = 0;
  for (int w = 0; w < W; ++w) {
    total += std::popcount(line[w]);
  }
  if (total < kStrokeLength) {
    return 0;
  }
  const Line<W> bridged = Bridged<W>(line);
  int longest = 0;
  for (int start = NextPixel(bridged, 0, true); start < W * 64;) {
    const int end = NextPixel(bridged, start, false);
    longest = std::max(longest, end - start);
    if (end >= W * 64) {
      break;
    }
    start = NextPixel(bridged, end, true);
  }
  return longest;
}

// The first W words of a shape's row.
template <int W>
Line<W> LineOf(const Row& row) {
  Line<W> line{};
  std::copy_n(row.begin(), W, line.begin());
  return line;
}

template <int W>
void AddRowStrokes(const std::vector<Row>& rows, std::vector<std::uint16_t>& out) {
  for (const Row& row : rows) {
    out.push_back(static_cast<std::uint16_t>(LongestStroke<W>(LineOf<W>(row))));
  }
}

// Columns as lines of W words (a column of at most W * 64 pixels), each black pixel moved from
// its row to its column. The columns are working space that outlives the call: every shape
// compared is measured once.
template <int W>
void AddColumnStrokes(const std::vector<Row>& rows, int width, std::vector<std::uint16_t>& out) {
  thread_local std::vector<Line<W>> columns;
  columns.assign(static_cast<std::size_t>(width), Line<W>{});
  const std::size_t height = std::min<std::size_t>(rows.size(), W * 64);
  const int rowWords = (width + 63) / 64;
  // Pixels past the width are white, so every black pixel has its column.
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint64_t bit = std::uint64_t{1} << (y & 63);
    for (int w = 0; w < rowWords; ++w) {
      for (std::uint64_t word = rows[y][w]; word != 0; word &= word - 1) {
        columns[static_cast<std::size_t>(w * 64 + std::countr_zero(word))][y >> 6] |= bit;
      }
    }
  }
  for (const Line<W>& column : columns) {
    out.push_back(static_cast<std::uint16_t>(LongestStroke<W>(column)));
  }
}

struct Spread {
  int smallest = 0;
  int largest = 0;

  void Add(int difference) {
    smallest = std::min(smallest, difference);
    largest = std::max(largest, difference);
  }
};

// What every line of a stroke agrees on: the difference of least size when all lines differ in
// the same direction, else 0. Noise moves single lines; a stroke cut to another length moves
// them all.
class AgreedDifference {
 public:
  void Add(int difference) {
    if (lines_++ == 0) {
      agreed_ = difference;
      agreeing_ = true;
    } else if ((difference > 0) != (agreed_ > 0) || (difference < 0) != (agreed_ < 0)) {
      agreeing_ = false;
    } else if (std::abs(difference) < std::abs(agreed_)) {
      agreed_ = difference;
    }
  }
  bool Empty() const { return lines_ == 0; }
  int Value() const { return agreeing_ ? agreed_ : 0; }
  void Clear() { lines_ = 0; }

 private:
  int lines_ = 0;
  int agreed_ = 0;
  bool agreeing_ = true;
};

// Adjacent lines crossed by a long stroke in both shapes belong to one stroke. Line i of B lies
// on line i + offset of A; only lines that both shapes cross can hold such a stroke.
void AddStrokes(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b,
                int offset, Spread& spread) {
  const int first = std::max(0, -offset);
  const int last = std::min(static_cast<int>(b.size()), static_cast<int>(a.size()) - offset);
  AgreedDifference stroke;
  for (int line = first; line < last; ++line) {
    const int inB = b[static_cast<std::size_t>(line)];
    const int inA = a[static_cast<std::size_t>(line + offset)];
    if (inA >= kStrokeLength && inB >= kStrokeLength) {
      stroke.Add(inA - inB);
    } else if (!stroke.Empty()) {
      spread.Add(stroke.Value());
      stroke.Clear();
    }
  }
  if (!stroke.Empty()) {
    spread.Add(stroke.Value());
  }
}

}  // namespace

StrokeProfile StrokeProfileOf(const std::vector<Row>& rows, int width) {
  StrokeProfile profile;
  profile.rows.reserve(rows.size());
  profile.columns.reserve(static_cast<std::size_t>(width));
  switch (std::min(kWords, (width + 63) / 64)) {
    case 1:
      AddRowStrokes<1>(rows, profile.rows);
      break;
    case 2:
      AddRowStrokes<2>(rows, profile.rows);
      break;
    case 3:
      AddRowStrokes<3>(rows, profile.rows);
      break;
    default:
      AddRowStrokes<kWords>(rows, profile.rows);
  }
  switch (std::min(kWords, (static_cast<int>(rows.size()) + 63) / 64)) {
    case 1:
      AddColumnStrokes<1>(rows, width, profile.columns);
      break;
    case 2:
      AddColumnStrokes<2>(rows, width, profile.columns);
      break;
    case 3:
      AddColumnStrokes<3>(rows, width, profile.columns);
      break;
    default:
      AddColumnStrokes<kWords>(rows, width, profile.columns);
  }
  return profile;
}

int StrokeLengthSpread(const StrokeProfile& a, const StrokeProfile& b, int dx, int dy) {
  Spread rows;
  AddStrokes(a.rows, b.rows, dy, rows);
  Spread columns;
  AddStrokes(a.columns, b.columns, dx, columns);
  return std::max(rows.largest - rows.smallest, columns.largest - columns.smallest);
}

}  // namespace pagefold::jbig2
