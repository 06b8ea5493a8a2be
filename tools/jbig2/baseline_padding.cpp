#include "jbig2/baseline_padding.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace pagefold::jbig2 {
namespace {

// Instances further apart than this are not taken as neighbours on one line.
constexpr std::int32_t kNeighbourReach = 400;
// Blank rows added to any one symbol at most.
constexpr std::int32_t kMostPadding = 48;

std::int32_t Median(std::vector<std::int32_t>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Placed {
  std::int32_t x = 0;
  std::int32_t bottom = 0;
};

// For each instance, how far the baseline of its line lies below its bottom row (negative for
// descenders): the baseline is the middle bottom row of the instances around it, most of which
// are letters sitting on it.
std::vector<std::int32_t> RiseAboveBaseline(const std::vector<Placed>& placed,
                                            std::int32_t lineReach) {
  std::vector<std::size_t> byBottom(placed.size());
  std::iota(byBottom.begin(), byBottom.end(), std::size_t{0});
  std::sort(byBottom.begin(), byBottom.end(),
            [&](std::size_t a, std::size_t b) { return placed[a].bottom < placed[b].bottom; });
  std::vector<std::int32_t> rise(placed.size(), 0);
  std::vector<std::int32_t> bottoms;
  std::size_t first = 0;
  for (std::size_t i = 0; i < byBottom.size(); ++i) {
    const Placed& here = placed[byBottom[i]];
    while (placed[byBottom[first]].bottom < here.bottom - lineReach) {
      ++first;
    }
    bottoms.clear();
    for (std::size_t j = first;
         j < byBottom.size() && placed[byBottom[j]].bottom <= here.bottom + lineReach; ++j) {
      const Placed& other = placed[byBottom[j]];
      if (std::abs(other.x - here.x) <= kNeighbourReach) {
        bottoms.push_back(other.bottom);
      }
    }
    rise[byBottom[i]] = Median(bottoms) - here.bottom;
  }
  return rise;
}

}  // namespace

std::optional<std::vector<BilevelBitmap>> SymbolsPaddedToDescenderLine(const SymbolPage& page) {
  if (page.instances.empty()) {
    return std::nullopt;
  }
  std::vector<Placed> placed;
  placed.reserve(page.instances.size());
  std::vector<std::int32_t> heights;
  heights.reserve(page.instances.size());
  for (const SymbolInstance& instance : page.instances) {
    const std::int32_t height = page.symbols[instance.symbol].Height();
    placed.push_back({instance.x, instance.y + height - 1});
    heights.push_back(height);
  }
  // A line's neighbours lie within about a letter's height of its baseline, and letters reach a
  // quarter of it below the baseline or more only when they descend (noise moves a bottom row
  // by a pixel or two).
  const std::int32_t letterHeight = Median(heights);
  const std::vector<std::int32_t> rise = RiseAboveBaseline(placed, letterHeight);
  const std::int32_t shallowestDescent = std::max(3, letterHeight / 4);

  // Each symbol's usual rise; descenders have a negative one.
  std::vector<std::vector<std::int32_t>> risesOf(page.symbols.size());
  for (std::size_t i = 0; i < page.instances.size(); ++i) {
    risesOf[page.instances[i].symbol].push_back(rise[i]);
  }
  std::vector<std::int32_t> symbolRise(page.symbols.size(), 0);
  std::vector<std::int32_t> descents;
  for (std::size_t s = 0; s < page.symbols.size(); ++s) {
    if (risesOf[s].empty()) {
      continue;
    }
    symbolRise[s] = Median(risesOf[s]);
    if (-symbolRise[s] >= shallowestDescent) {
      descents.insert(descents.end(), risesOf[s].size(), -symbolRise[s]);
    }
  }
  if (descents.empty()) {
    return std::nullopt;
  }
  // The depth most descending letters reach: the line every symbol is brought down to.
  const std::int32_t descent = Median(descents);
  std::vector<BilevelBitmap> symbols = page.symbols;
  for (std::size_t s = 0; s < page.symbols.size(); ++s) {
    const std::int32_t padding = std::min(kMostPadding, descent + symbolRise[s]);
    if (risesOf[s].empty() || padding <= 0) {
      continue;
    }
    const BilevelBitmap& symbol = symbols[s];
    BilevelBitmap padded(symbol.Width(), symbol.Height() + padding);
    for (std::int32_t y = 0; y < symbol.Height(); ++y) {
      std::ranges::copy(symbol.Row(y), padded.Row(y).begin());
    }
    symbols[s] = std::move(padded);
  }
  return symbols;
}

}  // namespace pagefold::jbig2
