#pragma once

#include <cstdint>
#include <vector>

namespace pagefold::mrc {

// A reduced picture under construction: per cell the sum of the samples that fell into it and
// their count. Cells that nothing fell into are filled from their surroundings.
class CellAverages {
 public:
  CellAverages(std::int32_t width, std::int32_t height, int channels);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  int Channels() const { return channels_; }

  void Add(std::int32_t x, std::int32_t y, const std::uint8_t* samples);

  // The averages, with every empty cell taken from a pyramid of coarser averages (push-pull):
  // a smooth continuation of what surrounds it. `channels` samples per cell, rows unpadded.
  std::vector<std::uint8_t> Filled() const;

 private:
  std::int32_t width_;
  std::int32_t height_;
  int channels_;
  std::vector<float> sums_;
  std::vector<float> counts_;
};

}  // namespace pagefold::mrc
