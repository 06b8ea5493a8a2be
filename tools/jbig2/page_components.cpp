#include "jbig2/page_components.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "jbig2/mark_joiner.h"

namespace pagefold::jbig2 {
namespace {

// A run of black pixels x0 .. x1-1 in row y.
struct Run {
  std::int32_t y = 0;
  std::int32_t x0 = 0;
  std::int32_t x1 = 0;
};

// The black runs of the page in raster order, and where each row's runs begin.
struct PageRuns {
  std::vector<Run> runs;
  std::vector<std::size_t> rowStart;  // Height() + 1 entries
};

PageRuns FindRuns(const BilevelBitmap& page) {
  PageRuns result;
  result.rowStart.reserve(static_cast<std::size_t>(page.Height()) + 1);
  const std::int32_t width = page.Width();
  const auto usedBytes = static_cast<std::int32_t>((width + 7) / 8);
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    result.rowStart.push_back(result.runs.size());
    const std::uint8_t* row = page.Row(y).data();
    bool inRun = false;
    std::int32_t start = 0;
    // Sixty-four pixels at a time, the first in the top bit; the edges between runs are found
    // by counting leading zeros.
    for (std::int32_t first = 0; first < usedBytes; first += 8) {
      std::uint64_t bits = 0;
      if (first + 8 <= usedBytes) {
        // Most of a page is white: an empty stretch is passed over before its bytes are ordered.
        std::uint64_t raw = 0;
        std::memcpy(&raw, row + first, sizeof(raw));
        if (raw == 0 && !inRun) {
          continue;
        }
        for (std::int32_t b = 0; b < 8; ++b) {
          bits = (bits << 8) | row[first + b];
        }
      } else {
        for (std::int32_t b = 0; b < 8; ++b) {
          bits = (bits << 8) | (first + b < usedBytes ? row[first + b] : 0u);
        }
      }
      if (bits == 0 && !inRun) {
        continue;
      }
      if (first + 8 >= usedBytes && width % 64 != 0) {
        bits &= ~std::uint64_t{0} << (64 - width % 64);
      }
      for (int p = 0; p < 64;) {
        const std::uint64_t ahead = (inRun ? ~bits : bits) << p;
        if (ahead == 0) {
          break;
        }
        p += std::countl_zero(ahead);
        const std::int32_t x = first * 8 + p;
        if (inRun) {
          result.runs.push_back({y, start, x});
        } else {
          start = x;
        }
        inRun = !inRun;
      }
    }
    if (inRun) {
      result.runs.push_back({y, start, width});
    }
  }
  result.rowStart.push_back(result.runs.size());
  return result;
}

std::size_t Root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The 8-connected components: their runs in one list, each component's together and in raster
// order, components ordered as a raster scan meets their first pixel (the order leptonica's
// pixConnComp gives, which the classifier's results depend on).
struct ConnectedComponents {
  std::vector<Run> runs;
  std::vector<std::size_t> start;  // where each component's runs begin; one more at the end

  std::span<const Run> RunsOf(std::size_t component) const {
    return std::span(runs).subspan(start[component], start[component + 1] - start[component]);
  }
};

ConnectedComponents ConnectedRuns(const BilevelBitmap& page) {
  const PageRuns found = FindRuns(page);
  const std::vector<Run>& runs = found.runs;
  std::vector<std::size_t> parent(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    parent[i] = i;
  }
  for (std::size_t y = 1; y < found.rowStart.size() - 1; ++y) {
    std::size_t above = found.rowStart[y - 1];
    const std::size_t aboveEnd = found.rowStart[y];
    for (std::size_t i = found.rowStart[y]; i < found.rowStart[y + 1]; ++i) {
      // Runs above that end left of this one's left neighbour touch none of the later runs.
      while (above < aboveEnd && runs[above].x1 < runs[i].x0) {
        ++above;
      }
      for (std::size_t j = above; j < aboveEnd && runs[j].x0 <= runs[i].x1; ++j) {
        const std::size_t a = Root(parent, i);
        const std::size_t b = Root(parent, j);
        if (a != b) {
          // The earlier run stays the root, so a root is its component's first run.
          parent[std::max(a, b)] = std::min(a, b);
        }
      }
    }
  }
  // Components numbered by their roots in run order; then the runs sorted by component, stably.
  std::vector<std::size_t> componentOf(runs.size());
  ConnectedComponents result;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::size_t root = Root(parent, i);
    if (root == i) {
      componentOf[i] = result.start.size();
      result.start.push_back(0);
    } else {
      componentOf[i] = componentOf[root];
    }
    ++result.start[componentOf[i]];
  }
  std::size_t total = 0;
  for (std::size_t& entry : result.start) {
    const std::size_t count = entry;
    entry = total;
    total += count;
  }
  result.start.push_back(total);
  std::vector<std::size_t> next(result.start.begin(), result.start.end() - 1);
  result.runs.resize(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    result.runs[next[componentOf[i]]++] = runs[i];
  }
  return result;
}

struct Box {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

Box BoxOf(std::span<const Run> runs) {
  std::int32_t left = runs.front().x0;
  std::int32_t right = runs.front().x1;
  for (const Run& run : runs) {
    left = std::min(left, run.x0);
    right = std::max(right, run.x1);
  }
  return {left, runs.front().y, right - left, runs.back().y - runs.front().y + 1};
}

// Pixels x0 .. x1-1 of a bitmap row, whole bytes at once.
void SetRange(std::uint8_t* row, std::int32_t x0, std::int32_t x1) {
  for (std::int32_t b = x0 >> 3; b <= (x1 - 1) >> 3; ++b) {
    const std::int32_t from = std::max(x0 - b * 8, 0);
    const std::int32_t to = std::min(x1 - b * 8, 8);
    row[b] |= static_cast<std::uint8_t>((0xFF >> from) & (0xFF00 >> to));
  }
}

GlyphShape ShapeOf(std::span<const Run> runs, const Box& box) {
  GlyphShape shape(box.width, box.height);
  for (const Run& run : runs) {
    shape.SetBlackRun(run.x0 - box.x, run.x1 - box.x, run.y - box.y);
  }
  shape.Seal();
  return shape;
}

// Leptonica's copy of a shape: 32-bit words, the first pixel in the top bit.
PixPtr PixOf(const GlyphShape& shape) {
  PixPtr pix(pixCreate(shape.Width(), shape.Height(), 1));
  if (!pix) {
    throw std::bad_alloc();
  }
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < shape.Height(); ++y) {
    const GlyphShape::Row& row = shape.RowWords(y);
    l_uint32* out = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int w = 0; w < wpl; ++w) {
      auto half =
          static_cast<std::uint32_t>(row[static_cast<std::size_t>(w / 2)] >> (32 * (w % 2)));
      // Pixel 0 moves from bit 0 to bit 31.
      half = ((half >> 1) & 0x55555555u) | ((half & 0x55555555u) << 1);
      half = ((half >> 2) & 0x33333333u) | ((half & 0x33333333u) << 2);
      half = ((half >> 4) & 0x0F0F0F0Fu) | ((half & 0x0F0F0F0Fu) << 4);
      half = ((half >> 8) & 0x00FF00FFu) | ((half & 0x00FF00FFu) << 8);
      out[w] = (half >> 16) | (half << 16);
    }
  }
  return pix;
}

}  // namespace

PageComponents FindPageComponents(const BilevelBitmap& page) {
  PageComponents result;
  BilevelBitmap largeInk(page.Width(), page.Height());
  std::vector<Component> small;
  const ConnectedComponents components = ConnectedRuns(page);
  for (std::size_t c = 0; c + 1 < components.start.size(); ++c) {
    const std::span<const Run> runs = components.RunsOf(c);
    const Box box = BoxOf(runs);
    if (box.width > kMaxGlyphSize || box.height > kMaxGlyphSize) {
      for (const Run& run : runs) {
        SetRange(largeInk.Row(run.y).data(), run.x0, run.x1);
      }
      continue;
    }
    small.push_back({box.x, box.y, ShapeOf(runs, box)});
  }
  std::vector<SmallInk> smallInk;
  smallInk.reserve(small.size());
  for (const Component& component : small) {
    smallInk.push_back({component.x, component.y, &component.shape});
  }
  LeftoverPlan plan = PlanLeftovers(std::move(largeInk), smallInk);
  result.leftovers = std::move(plan.regions);
  std::vector<Component> kept;
  for (std::size_t i = 0; i < small.size(); ++i) {
    if (!plan.absorbed[i]) {
      kept.push_back(std::move(small[i]));
    }
  }
  std::vector<JoinedComponent> joined = JoinMarks(std::move(kept));
  result.candidateBoxes.reset(boxaCreate(static_cast<int>(joined.size())));
  result.candidatePixes.reset(pixaCreate(static_cast<int>(joined.size())));
  result.candidates.reserve(joined.size());
  for (JoinedComponent& piece : joined) {
    Component& component = piece.component;
    boxaAddBox(
        result.candidateBoxes.get(),
        boxCreate(component.x, component.y, component.shape.Width(), component.shape.Height()),
        L_INSERT);
    pixaAddPix(result.candidatePixes.get(), PixOf(component.shape).release(), L_INSERT);
    result.candidates.push_back(std::move(component));
  }
  return result;
}

}  // namespace pagefold::jbig2
