#include "jbig2/leftover_regions.h"

#include "jbig2/generic_region_segment.h"

#include <algorithm>
#include <cstring>

namespace pagefold::jbig2 {
namespace {

// Tiles that decide which small components join the generic ink: 16 x 16 pixels, two bytes of a
// row.
constexpr std::int32_t kFineTile = 16;
// Small components of at most this many black pixels join when they lie within one fine tile of
// large ink: specks around a picture. Larger ones (letters beside it) join only when their
// centre lies in a tile of large ink itself.
constexpr int kSpeckPixels = 12;
// Tiles that regions are built of: 32 x 32 pixels.
constexpr std::int32_t kRegionTile = 32;
// Inked tiles of one row closer than this many empty tiles belong to one region row.
constexpr std::int32_t kLargestGap = 2;

struct TileGrid {
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::vector<std::uint8_t> cells;

  TileGrid(std::int32_t width, std::int32_t height, std::int32_t tile)
      : columns((width + tile - 1) / tile),
        rows((height + tile - 1) / tile),
        cells(static_cast<std::size_t>(columns) * rows) {}
  std::uint8_t& At(std::int32_t column, std::int32_t row) {
    return cells[static_cast<std::size_t>(row) * columns + column];
  }
  bool Marked(std::int32_t column, std::int32_t row) const {
    return column >= 0 && row >= 0 && column < columns && row < rows &&
           cells[static_cast<std::size_t>(row) * columns + column] != 0;
  }
};

// Marks every tile that holds a black pixel; `tile` is a multiple of 8.
TileGrid InkedTiles(const BilevelBitmap& ink, std::int32_t tile) {
  TileGrid grid(ink.Width(), ink.Height(), tile);
  const std::int32_t bytesPerTile = tile / 8;
  const auto usedBytes = static_cast<std::int32_t>((ink.Width() + 7) / 8);
  for (std::int32_t y = 0; y < ink.Height(); ++y) {
    const std::uint8_t* row = ink.Row(y).data();
    std::int32_t b = 0;
    while (b < usedBytes) {
      // Most of the page is white: eight white bytes are passed over at once.
      std::uint64_t word = 0;
      if (b + 8 <= usedBytes && (std::memcpy(&word, row + b, 8), word == 0)) {
        b += 8;
        continue;
      }
      const std::int32_t end = std::min(b + 8, usedBytes);
      for (; b < end; ++b) {
        if (row[b] != 0) {
          grid.At(b / bytesPerTile, y / tile) = 1;
        }
      }
    }
  }
  return grid;
}

void DrawShape(BilevelBitmap& ink, const SmallInk& component) {
  const GlyphShape& shape = *component.shape;
  for (std::int32_t y = 0; y < shape.Height(); ++y) {
    for (std::int32_t x = 0; x < shape.Width(); ++x) {
      if (shape.IsBlack(x, y)) {
        ink.SetBlack(component.x + x, component.y + y, true);
      }
    }
  }
}

bool Absorbs(const TileGrid& large, const SmallInk& component) {
  const std::int32_t column = (component.x + component.shape->Width() / 2) / kFineTile;
  const std::int32_t row = (component.y + component.shape->Height() / 2) / kFineTile;
  if (large.Marked(column, row)) {
    return true;
  }
  if (component.shape->BlackCount() > kSpeckPixels) {
    return false;
  }
  for (std::int32_t r = row - 1; r <= row + 1; ++r) {
    for (std::int32_t c = column - 1; c <= column + 1; ++c) {
      if (large.Marked(c, r)) {
        return true;
      }
    }
  }
  return false;
}

struct Span {
  std::int32_t first = 0;  // first tile column
  std::int32_t last = 0;   // last tile column
};

std::int32_t Overlap(const Span& a, const Span& b) {
  return std::max(0, std::min(a.last, b.last) - std::max(a.first, b.first) + 1);
}

// Region number + 1 for every region tile, 0 for tiles without ink. A row's inked tiles form
// spans; a span continues the region of the span above it when they overlap by at least half of
// the wider one, and starts a new region otherwise.
std::vector<std::int32_t> AssignRegions(const TileGrid& inked, std::int32_t& regionCount) {
  std::vector<std::int32_t> owner(inked.cells.size(), 0);
  struct Open {
    Span span;
    std::int32_t region = 0;
  };
  std::vector<Open> above;
  regionCount = 0;
  for (std::int32_t row = 0; row < inked.rows; ++row) {
    std::vector<Open> current;
    for (std::int32_t column = 0; column < inked.columns;) {
      if (!inked.Marked(column, row)) {
        ++column;
        continue;
      }
      Span span{column, column};
      for (std::int32_t next = column + 1;
           next < inked.columns && next - span.last <= kLargestGap + 1; ++next) {
        if (inked.Marked(next, row)) {
          span.last = next;
        }
      }
      column = span.last + 1;
      std::int32_t region = 0;
      for (Open& open : above) {
        const std::int32_t wider =
            std::max(span.last - span.first, open.span.last - open.span.first) + 1;
        if (open.region != 0 && 2 * Overlap(open.span, span) >= wider) {
          region = open.region;
          open.region = 0;  // one continuation per region
          break;
        }
      }
      if (region == 0) {
        region = ++regionCount;
      }
      for (std::int32_t c = span.first; c <= span.last; ++c) {
        owner[static_cast<std::size_t>(row) * inked.columns + c] = region;
      }
      current.push_back({span, region});
    }
    above = std::move(current);
  }
  return owner;
}

// The pixels of `source` in the rectangle at (x0, y0), copied a byte at a time.
BilevelBitmap CopyRect(const BilevelBitmap& source, std::int32_t x0, std::int32_t y0,
                       std::int32_t width, std::int32_t height) {
  BilevelBitmap out(width, height);
  const auto sourceBytes = static_cast<std::int32_t>(source.Stride());
  const std::int32_t shift = x0 & 7;
  const std::int32_t outBytes = (width + 7) / 8;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = source.Row(y0 + y).data();
    std::uint8_t* row = out.Row(y).data();
    for (std::int32_t j = 0; j < outBytes; ++j) {
      const std::int32_t at = (x0 >> 3) + j;
      std::uint32_t bits = static_cast<std::uint32_t>(in[at]) << shift;
      if (shift != 0 && at + 1 < sourceBytes) {
        bits |= in[at + 1] >> (8 - shift);
      }
      row[j] = static_cast<std::uint8_t>(bits);
    }
    if (width % 8 != 0) {
      row[outBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
    }
  }
  return out;
}

// The black pixels of `ink` inside [x0, x1) x [y0, y1) that lie in tiles of `region`, trimmed to
// their bounding box; an empty bitmap when there are none.
Leftover CutRegion(const BilevelBitmap& ink, const std::vector<std::int32_t>& owner,
                   std::int32_t columns, std::int32_t region, std::int32_t x0, std::int32_t y0,
                   std::int32_t x1, std::int32_t y1) {
  std::int32_t left = x1;
  std::int32_t right = x0 - 1;
  std::int32_t top = y1;
  std::int32_t bottom = y0 - 1;
  auto owns = [&](std::int32_t x, std::int32_t y) {
    return owner[static_cast<std::size_t>(y / kRegionTile) * columns + x / kRegionTile] == region;
  };
  for (std::int32_t y = y0; y < y1; ++y) {
    for (std::int32_t x = x0; x < x1; x += kRegionTile) {
      if (!owns(x, y)) {
        continue;
      }
      const std::uint8_t* row = ink.Row(y).data();
      const std::int32_t end = std::min(x + kRegionTile, ink.Width());
      for (std::int32_t b = x / 8; b < (end + 7) / 8; ++b) {
        if (row[b] == 0) {
          continue;
        }
        for (std::int32_t bit = 0; bit < 8; ++bit) {
          if ((row[b] >> (7 - bit)) & 1) {
            left = std::min(left, b * 8 + bit);
            right = std::max(right, b * 8 + bit);
          }
        }
        top = std::min(top, y);
        bottom = y;
      }
    }
  }
  Leftover leftover;
  if (right < left) {
    return leftover;
  }
  leftover.x = left;
  leftover.y = top;
  leftover.bitmap = CopyRect(ink, left, top, right - left + 1, bottom - top + 1);
  // Tiles of other regions inside the rectangle are theirs to code.
  for (std::int32_t ty = top / kRegionTile; ty <= bottom / kRegionTile; ++ty) {
    for (std::int32_t tx = left / kRegionTile; tx <= right / kRegionTile; ++tx) {
      if (owner[static_cast<std::size_t>(ty) * columns + tx] == region) {
        continue;
      }
      const std::int32_t cx0 = std::max(tx * kRegionTile, left) - left;
      const std::int32_t cx1 = std::min((tx + 1) * kRegionTile, right + 1) - left;
      const std::int32_t cy0 = std::max(ty * kRegionTile, top) - top;
      const std::int32_t cy1 = std::min((ty + 1) * kRegionTile, bottom + 1) - top;
      for (std::int32_t y = cy0; y < cy1; ++y) {
        for (std::int32_t x = cx0; x < cx1; ++x) {
          leftover.bitmap.SetBlack(x, y, false);
        }
      }
    }
  }
  return leftover;
}

struct TileBounds {
  std::int32_t left, top, right, bottom;  // inclusive tile columns and rows

  std::int64_t Area() const { return std::int64_t{right - left + 1} * (bottom - top + 1); }
};

// Every region starts its coding contexts afresh, which costs tens of bytes; regions that touch
// or nearly touch (the rules of a form, the pieces of a picture) are joined unless the joined
// rectangle would be mostly area that neither covered.
void MergeCloseRegions(std::vector<TileBounds>& bounds, std::vector<std::int32_t>& owner) {
  constexpr std::int32_t kNear = 1;  // tiles
  bool merged = true;
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      for (std::size_t j = i + 1; j < bounds.size() && bounds[i].right >= 0; ++j) {
        TileBounds& a = bounds[i];
        TileBounds& b = bounds[j];
        if (b.right < 0 || b.left > a.right + kNear || a.left > b.right + kNear ||
            b.top > a.bottom + kNear || a.top > b.bottom + kNear) {
          continue;
        }
        const TileBounds joined{std::min(a.left, b.left), std::min(a.top, b.top),
                                std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
        if (joined.Area() > 2 * (a.Area() + b.Area())) {
          continue;
        }
        const auto from = static_cast<std::int32_t>(j + 1);
        const auto to = static_cast<std::int32_t>(i + 1);
        std::replace(owner.begin(), owner.end(), from, to);
        a = joined;
        b.right = -1;
        merged = true;
      }
    }
  }
}

}  // namespace

LeftoverPlan PlanLeftovers(BilevelBitmap largeInk, const std::vector<SmallInk>& small) {
  LeftoverPlan plan;
  plan.absorbed.assign(small.size(), false);
  const TileGrid large = InkedTiles(largeInk, kFineTile);
  if (std::none_of(large.cells.begin(), large.cells.end(), [](std::uint8_t c) { return c != 0; })) {
    return plan;
  }
  for (std::size_t i = 0; i < small.size(); ++i) {
    if (Absorbs(large, small[i])) {
      plan.absorbed[i] = true;
      DrawShape(largeInk, small[i]);
    }
  }
  const TileGrid inked = InkedTiles(largeInk, kRegionTile);
  std::int32_t regionCount = 0;
  std::vector<std::int32_t> owner = AssignRegions(inked, regionCount);
  std::vector<TileBounds> bounds(static_cast<std::size_t>(regionCount),
                                 {inked.columns, inked.rows, -1, -1});
  for (std::int32_t row = 0; row < inked.rows; ++row) {
    for (std::int32_t column = 0; column < inked.columns; ++column) {
      const std::int32_t region = owner[static_cast<std::size_t>(row) * inked.columns + column];
      if (region != 0) {
        TileBounds& b = bounds[static_cast<std::size_t>(region - 1)];
        b = {std::min(b.left, column), std::min(b.top, row), std::max(b.right, column),
             std::max(b.bottom, row)};
      }
    }
  }
  MergeCloseRegions(bounds, owner);
  for (std::int32_t region = 1; region <= regionCount; ++region) {
    const TileBounds& b = bounds[static_cast<std::size_t>(region - 1)];
    if (b.right < 0) {
      continue;  // merged into another region
    }
    Leftover leftover =
        CutRegion(largeInk, owner, inked.columns, region, b.left * kRegionTile, b.top * kRegionTile,
                  std::min((b.right + 1) * kRegionTile, largeInk.Width()),
                  std::min((b.bottom + 1) * kRegionTile, largeInk.Height()));
    if (leftover.bitmap.Width() > 0) {
      plan.regions.push_back(std::move(leftover));
    }
  }
  return plan;
}

std::vector<std::uint8_t> LeftoverRegionData(const Leftover& leftover) {
  return GenericRegionData(leftover.bitmap, static_cast<std::uint32_t>(leftover.x),
                           static_cast<std::uint32_t>(leftover.y),
                           ChooseGenericCoding(leftover.bitmap));
}

}  // namespace pagefold::jbig2
