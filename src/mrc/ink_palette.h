#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mrc/lab_colour.h"

namespace pagefold::mrc {

// One colour that marks are drawn in.
struct Ink {
  Lab lab;                          // the centre of the colours seen in it
  std::array<std::uint8_t, 3> rgb;  // their mean, to paint with
  std::uint64_t pixels = 0;         // how many of the colours seen lie within it
};

// Colours seen within this distance (CIE76) of an ink's centre belong to it.
inline constexpr float kInkSpread = 10;

// Gathers the colours of the pixels at the heart of the marks, then finds the few inks they were
// drawn in: the colours of the marks gathered about the most frequent ones.
class InkPalette {
 public:
  void Add(const std::uint8_t* rgb);

  // The inks, the most used first: about each most frequent colour left, the colours within
  // kInkSpread of it, at most kMostInks of them. A group of fewer than `fewestPixels` pixels makes
  // no ink of its own (its marks take the nearest ink) unless no group is larger.
  std::vector<Ink> Inks(std::uint64_t fewestPixels) const;

 private:
  // Colours that round to the same point of a grid of L*a*b* with steps of 2.
  struct Bin {
    double l = 0;
    double a = 0;
    double b = 0;
    std::array<std::uint64_t, 3> rgb{};
    std::uint64_t count = 0;
  };
  std::unordered_map<std::uint32_t, Bin> bins_;
};

inline constexpr std::size_t kMostInks = 12;

// The index of the ink nearest to `colour`; `inks` must not be empty.
std::size_t NearestInk(const std::vector<Ink>& inks, const Lab& colour);

// The strongest of the inks that ink `pale` is a paler shade of: that lies between `paper` and
// it, at least kFaintestShade of the way to it; `pale` itself when there is none. A thin stroke
// blends into the paper even at its heart, so its colour is such a shade of its ink.
std::size_t StrongestShadeOf(const std::vector<Ink>& inks, std::size_t pale, const Lab& paper);

inline constexpr float kFaintestShade = 0.4F;

}  // namespace pagefold::mrc
