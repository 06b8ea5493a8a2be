/*
 * Averages the samples that fall into each cell of a reduced picture and fills the cells that got
 * none by push-pull. Add keeps per-cell sums and counts; Filled merges them into ever coarser
 * levels down to one cell, then walks back up to full size, giving each empty cell its parent's
 * mean. If nothing was added at all, every sample comes out 255.
 */
#include "mrc/pixel_fill.h"

#include <algorithm>
#include <cmath>

namespace pagefold::mrc {
namespace {

// One level of the pyramid: per cell the summed samples, channels interleaved, and how many
// samples those sums hold.
struct Level {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<float> sums;
  std::vector<float> counts;
};

// Merges each 2x2 block into one cell, rounding the size up: a width of 5 becomes 3, its last
// column feeding cell 2 alone. Sums and counts are added, not averaged, so a parent's mean weighs
// its children by their samples.
Level Coarser(const Level& fine, int channels) {
  Level coarse;
  coarse.width = (fine.width + 1) / 2;
  coarse.height = (fine.height + 1) / 2;
  coarse.sums.assign(static_cast<std::size_t>(coarse.width) * coarse.height * channels, 0);
  coarse.counts.assign(static_cast<std::size_t>(coarse.width) * coarse.height, 0);
  for (std::int32_t y = 0; y < fine.height; ++y) {
    for (std::int32_t x = 0; x < fine.width; ++x) {
      const std::size_t from = static_cast<std::size_t>(y) * fine.width + x;
      const std::size_t to = static_cast<std::size_t>(y / 2) * coarse.width + x / 2;
      coarse.counts[to] += fine.counts[from];
      for (int c = 0; c < channels; ++c) {
        coarse.sums[to * channels + c] += fine.sums[from * channels + c];
      }
    }
  }
  return coarse;
}

}  // namespace

CellAverages::CellAverages(std::int32_t width, std::int32_t height, int channels)
    : width_(width),
      height_(height),
      channels_(channels),
      sums_(static_cast<std::size_t>(width) * height * channels, 0),
      counts_(static_cast<std::size_t>(width) * height, 0) {}

// x and y are cell coordinates, below width_ and height_; samples must hold channels_ values.
void CellAverages::Add(std::int32_t x, std::int32_t y, const std::uint8_t* samples) {
  const std::size_t cell = static_cast<std::size_t>(y) * width_ + x;
  counts_[cell] += 1;
  for (int c = 0; c < channels_; ++c) {
    sums_[cell * channels_ + c] += samples[c];
  }
}

std::vector<std::uint8_t> CellAverages::Filled() const {
  std::vector<Level> levels(1);
  levels[0] = {width_, height_, sums_, counts_};
  // A 5x3 picture gives levels 5x3, 3x2, 2x1 and 1x1.
  while (levels.back().width > 1 || levels.back().height > 1) {
    levels.push_back(Coarser(levels.back(), channels_));
  }
  // Means per level, from the coarsest down; an empty cell takes its parent's mean.
  std::vector<float> parent(channels_, 255);
  std::vector<float> means;
  std::int32_t parentWidth = 1;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    std::vector<float> current(static_cast<std::size_t>(level->width) * level->height * channels_);
    for (std::int32_t y = 0; y < level->height; ++y) {
      for (std::int32_t x = 0; x < level->width; ++x) {
        const std::size_t cell = static_cast<std::size_t>(y) * level->width + x;
        // The coarsest level has one cell, whose parent is the 255 seed.
        const std::size_t up =
            level == levels.rbegin() ? 0 : static_cast<std::size_t>(y / 2) * parentWidth + x / 2;
        for (int c = 0; c < channels_; ++c) {
          current[cell * channels_ + c] =
              level->counts[cell] > 0 ? level->sums[cell * channels_ + c] / level->counts[cell]
                                      : parent[up * channels_ + c];
        }
      }
    }
    // After the finest level, parent holds width_ by height_ cells.
    parent = std::move(current);
    parentWidth = level->width;
  }
  std::vector<std::uint8_t> out(parent.size());
  std::transform(parent.begin(), parent.end(), out.begin(), [](float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
  });
  return out;
}

}  // namespace pagefold::mrc
