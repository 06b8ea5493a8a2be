#include "jbig2/stroke_lengths.h"

#include <algorithm>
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

// The row with every white gap of up to kBridgedGap pixels between black pixels filled. Only the
// first `words` words, beyond which the row is white, are worked out: a gap there has no black
// pixel to its right.
Row Bridged(const Row& row, int words) {
  Row out{};
  for (int w = 0; w < words; ++w) {
    std::uint64_t toTheLeft = 0;
    std::uint64_t toTheRight = 0;
    for (int by = 1; by <= kBridgedGap; ++by) {
      toTheLeft |= (row[w] << by) | (w > 0 ? row[w - 1] >> (64 - by) : 0);
      toTheRight |= (row[w] >> by) | (w + 1 < words ? row[w + 1] << (64 - by) : 0);
    }
    out[w] = row[w] | (toTheLeft & toTheRight);
  }
  return out;
}

// The longest run of black pixels, small gaps bridged; 0 when the row has too few black pixels
// for a stroke. Pixels beyond the canvas, and beyond the first `words` words, are white.
int LongestStroke(const Row& row, int words) {
  int total = 0;
  for (int w = 0; w < words; ++w) {
    total += std::popcount(row[w]);
  }
  if (total < kStrokeLength) {
    return 0;
  }
  const Row bridged = Bridged(row, words);
  int longest = 0;
  for (int start = NextPixel(bridged, 0, true, words); start < words * 64;) {
    const int end = NextPixel(bridged, start, false, words);
    longest = std::max(longest, end - start);
    if (end >= words * 64) {
      break;
    }
    start = NextPixel(bridged, end, true, words);
  }
  return longest;
}

// Columns as rows; a column holds at most kWords * 64 pixels, enough for any glyph.
std::vector<Row> Transposed(const std::vector<Row>& rows, int width) {
  std::vector<Row> columns(static_cast<std::size_t>(width), Row{});
  const std::size_t height = std::min<std::size_t>(rows.size(), kWords * 64);
  for (std::size_t y = 0; y < height; ++y) {
    for (int w = 0; w < kWords; ++w) {
      for (std::uint64_t word = rows[y][w]; word != 0; word &= word - 1) {
        const int x = w * 64 + std::countr_zero(word);
        if (x < width) {
          columns[static_cast<std::size_t>(x)][y >> 6] |= std::uint64_t{1} << (y & 63);
        }
      }
    }
  }
  return columns;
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
// on line i + offset of A.
void AddStrokes(const std::vector<std::uint16_t>& a, const std::vector<std::uint16_t>& b,
                int offset, Spread& spread) {
  const int first = std::min(0, -offset);
  const int last = std::max(static_cast<int>(b.size()), static_cast<int>(a.size()) - offset);
  AgreedDifference stroke;
  for (int line = first; line <= last; ++line) {
    const int inB = line >= 0 && line < static_cast<int>(b.size()) ? b[line] : 0;
    const int lineOfA = line + offset;
    const int inA = lineOfA >= 0 && lineOfA < static_cast<int>(a.size()) ? a[lineOfA] : 0;
    if (inA >= kStrokeLength && inB >= kStrokeLength) {
      stroke.Add(inA - inB);
    } else if (!stroke.Empty()) {
      spread.Add(stroke.Value());
      stroke.Clear();
    }
  }
}

}  // namespace

StrokeProfile StrokeProfileOf(const std::vector<Row>& rows, int width) {
  StrokeProfile profile;
  profile.rows.reserve(rows.size());
  const int rowWords = std::min(kWords, (width + 63) / 64);
  for (const Row& row : rows) {
    profile.rows.push_back(static_cast<std::uint16_t>(LongestStroke(row, rowWords)));
  }
  const int columnWords = std::min(kWords, (static_cast<int>(rows.size()) + 63) / 64);
  for (const Row& column : Transposed(rows, width)) {
    profile.columns.push_back(static_cast<std::uint16_t>(LongestStroke(column, columnWords)));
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
