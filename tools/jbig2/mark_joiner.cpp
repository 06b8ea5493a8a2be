#include "jbig2/mark_joiner.h"

#include <algorithm>
#include <numeric>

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

Component Union(const std::vector<Component>& components, const std::vector<std::size_t>& parts) {
  int left = components[parts[0]].x;
  int top = components[parts[0]].y;
  int right = Right(components[parts[0]]);
  int bottom = Bottom(components[parts[0]]);
  for (std::size_t part : parts) {
    left = std::min(left, components[part].x);
    top = std::min(top, components[part].y);
    right = std::max(right, Right(components[part]));
    bottom = std::max(bottom, Bottom(components[part]));
  }
  Component joined{left, top, GlyphShape(right - left, bottom - top)};
  for (std::size_t part : parts) {
    const Component& piece = components[part];
    for (int y = 0; y < piece.shape.Height(); ++y) {
      for (int x = 0; x < piece.shape.Width(); ++x) {
        if (piece.shape.IsBlack(x, y)) {
          joined.shape.SetBlack(piece.x - left + x, piece.y - top + y);
        }
      }
    }
  }
  joined.shape.Seal();
  return joined;
}

bool FitsAGlyph(const std::vector<Component>& components, std::size_t letter,
                const std::vector<std::size_t>& marks) {
  int left = components[letter].x;
  int right = Right(components[letter]);
  int top = components[letter].y;
  for (std::size_t mark : marks) {
    left = std::min(left, components[mark].x);
    right = std::max(right, Right(components[mark]));
    top = std::min(top, components[mark].y);
  }
  return right - left <= kMaxGlyphSize && Bottom(components[letter]) - top <= kMaxGlyphSize;
}

}  // namespace

std::vector<JoinedComponent> JoinMarks(const std::vector<Component>& components) {
  const std::vector<int> letterOf = FindLetters(components);
  std::vector<std::vector<std::size_t>> marksOf(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (letterOf[i] >= 0) {
      marksOf[static_cast<std::size_t>(letterOf[i])].push_back(i);
    }
  }
  std::vector<bool> joinsMarks(components.size(), false);
  std::vector<bool> isJoinedMark(components.size(), false);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!marksOf[i].empty() && FitsAGlyph(components, i, marksOf[i])) {
      joinsMarks[i] = true;
      for (std::size_t mark : marksOf[i]) {
        isJoinedMark[mark] = true;
      }
    }
  }
  // Page order is kept: the classifier's results depend on it.
  std::vector<JoinedComponent> joined;
  joined.reserve(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (joinsMarks[i]) {
      std::vector<std::size_t> parts = {i};
      parts.insert(parts.end(), marksOf[i].begin(), marksOf[i].end());
      joined.push_back({Union(components, parts), std::move(parts)});
    } else if (!isJoinedMark[i]) {
      joined.push_back({components[i], {i}});
    }
  }
  return joined;
}

}  // namespace pagefold::jbig2
