#include "jbig2/mark_joiner.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace pagefold::jbig2 {
namespace {

// A mark is at most this wide and tall (a dot or accent of text up to 600 dpi).
constexpr int kMaxMarkSize = 24;
// Rows of white allowed between a mark and its letter beyond the mark's own height.
constexpr int kGapSlack = 3;

int Right(const Component& c) {
  return c.x + c.shape.Width();
}
int Bottom(const Component& c) {
  return c.y + c.shape.Height();
}

// Whether `mark` sits on `letter` as a dot or accent does: centred over it, close above it,
// and much smaller.
bool SitsOn(const Component& mark, const Component& letter) {
  const int markWidth = mark.shape.Width();
  const int markHeight = mark.shape.Height();
  const int centre = mark.x + markWidth / 2;
  const int gap = letter.y - Bottom(mark);
  return centre >= letter.x && centre < Right(letter) && gap >= 0 &&
         gap <= markHeight + kGapSlack && letter.shape.Height() >= 2 * markHeight &&
         letter.shape.Width() <= 4 * markWidth + 2;
}

// For each component, the letter it joins (the closest one below that it sits on), or -1.
std::vector<int> FindLetters(const std::vector<Component>& components) {
  // Letters by their top row: a mark's letter starts within a few rows below the mark.
  std::vector<std::size_t> byTop(components.size());
  std::iota(byTop.begin(), byTop.end(), std::size_t{0});
  std::sort(byTop.begin(), byTop.end(),
            [&](std::size_t a, std::size_t b) { return components[a].y < components[b].y; });
  std::vector<int> letterOf(components.size(), -1);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Component& mark = components[i];
    if (mark.shape.Width() > kMaxMarkSize || mark.shape.Height() > kMaxMarkSize) {
      continue;
    }
    const int lowestTop = Bottom(mark) + mark.shape.Height() + kGapSlack;
    auto it = std::lower_bound(byTop.begin(), byTop.end(), Bottom(mark),
                               [&](std::size_t c, int y) { return components[c].y < y; });
    int bestGap = 0;
    for (; it != byTop.end() && components[*it].y <= lowestTop; ++it) {
      const Component& letter = components[*it];
      if (*it == i || !SitsOn(mark, letter)) {
        continue;
      }
      const int gap = letter.y - Bottom(mark);
      if (letterOf[i] < 0 || gap < bestGap) {
        letterOf[i] = static_cast<int>(*it);
        bestGap = gap;
      }
    }
  }
  // A mark of a mark (an accent above a dot) stays apart rather than chaining.
  for (int& letter : letterOf) {
    if (letter >= 0 && letterOf[static_cast<std::size_t>(letter)] >= 0) {
      letter = -1;
    }
  }
  return letterOf;
}

struct Bounds {
  int left = 0;
  int top = 0;
  int right = 0;   // one past the last column
  int bottom = 0;  // one past the last row
};

Bounds BoundsOf(const std::vector<Component>& components, const std::vector<std::size_t>& parts) {
  const Component& first = components[parts.front()];
  Bounds bounds{first.x, first.y, Right(first), Bottom(first)};
  for (std::size_t part : parts) {
    bounds.left = std::min(bounds.left, components[part].x);
    bounds.top = std::min(bounds.top, components[part].y);
    bounds.right = std::max(bounds.right, Right(components[part]));
    bounds.bottom = std::max(bounds.bottom, Bottom(components[part]));
  }
  return bounds;
}

Component Union(const std::vector<Component>& components, const std::vector<std::size_t>& parts,
                const Bounds& bounds) {
  Component joined{bounds.left, bounds.top,
                   GlyphShape(bounds.right - bounds.left, bounds.bottom - bounds.top)};
  for (std::size_t part : parts) {
    const Component& piece = components[part];
    for (int y = 0; y < piece.shape.Height(); ++y) {
      for (int x = 0; x < piece.shape.Width(); ++x) {
        if (piece.shape.IsBlack(x, y)) {
          joined.shape.SetBlack(piece.x - bounds.left + x, piece.y - bounds.top + y);
        }
      }
    }
  }
  joined.shape.Seal();
  return joined;
}

}  // namespace

std::vector<JoinedComponent> JoinMarks(std::vector<Component> components) {
  const std::vector<int> letterOf = FindLetters(components);
  // For each letter that takes marks: itself and its marks.
  std::vector<std::vector<std::size_t>> partsOf(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (letterOf[i] >= 0) {
      std::vector<std::size_t>& parts = partsOf[static_cast<std::size_t>(letterOf[i])];
      if (parts.empty()) {
        parts.push_back(static_cast<std::size_t>(letterOf[i]));
      }
      parts.push_back(i);
    }
  }
  std::vector<Bounds> bounds(components.size());
  std::vector<bool> isJoinedMark(components.size(), false);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (partsOf[i].empty()) {
      continue;
    }
    bounds[i] = BoundsOf(components, partsOf[i]);
    if (bounds[i].right - bounds[i].left > kMaxGlyphSize ||
        bounds[i].bottom - bounds[i].top > kMaxGlyphSize) {
      partsOf[i].clear();  // too large for a symbol together: each stays apart
      continue;
    }
    for (std::size_t part = 1; part < partsOf[i].size(); ++part) {
      isJoinedMark[partsOf[i][part]] = true;
    }
  }
  // Page order is kept: the classifier's results depend on it. Components that stay alone are
  // moved on; none of them is part of a union.
  std::vector<JoinedComponent> joined;
  joined.reserve(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!partsOf[i].empty()) {
      joined.push_back({Union(components, partsOf[i], bounds[i]), std::move(partsOf[i])});
    } else if (!isJoinedMark[i]) {
      joined.push_back({std::move(components[i]), {i}});
    }
  }
  return joined;
}

}  // namespace pagefold::jbig2
