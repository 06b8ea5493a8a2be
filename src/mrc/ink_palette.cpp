/*
 * Groups the colours of ink pixels into a small palette of inks. Add sorts each colour into a bin
 * of CIELAB space. Inks then repeatedly seeds a group at the fullest bin left, shifts its centre
 * toward the mean of the colours within kInkSpread, and claims those bins so no later group can
 * take them. NearestInk and StrongestShadeOf then query the palette Inks returns.
 */
#include "mrc/ink_palette.h"

#include <algorithm>
#include <cmath>

namespace pagefold::mrc {
namespace {

// Rounds of moving an ink's centre to the mean of the colours about it.
constexpr int kCentreRounds = 8;
// Groups tried before the rest of the colours are left to the nearest ink.
constexpr int kMostGroups = 64;

// The mean Lab of one bin with its summed RGB; count drops to 0 once an ink claims the bin.
struct Colour {
  Lab lab;
  std::array<std::uint64_t, 3> rgb{};
  std::uint64_t count = 0;
};

// The weighted mean of the colours within kInkSpread of `centre`, and how many pixels they hold.
std::pair<Lab, std::uint64_t> MeanAbout(const std::vector<Colour>& colours, const Lab& centre) {
  double l = 0;
  double a = 0;
  double b = 0;
  std::uint64_t count = 0;
  for (const Colour& colour : colours) {
    if (colour.count > 0 && DeltaE76(colour.lab, centre) <= kInkSpread) {
      l += colour.lab.l * static_cast<double>(colour.count);
      a += colour.lab.a * static_cast<double>(colour.count);
      b += colour.lab.b * static_cast<double>(colour.count);
      count += colour.count;
    }
  }
  // When no colour lies within reach, the centre stays where it is and the count is 0.
  if (count == 0) {
    return {centre, 0};
  }
  const auto n = static_cast<double>(count);
  return {{static_cast<float>(l / n), static_cast<float>(a / n), static_cast<float>(b / n)}, count};
}

}  // namespace

// Bins have a width of 2 on each Lab axis. a and b are shifted by 128, each step is clamped to
// 0..255, and the three are packed into a 24-bit key. For Lab (50, -10, 20) that gives steps 25,
// 59 and 74.
void InkPalette::Add(const std::uint8_t* rgb) {
  const Lab lab = LabOf(rgb[0], rgb[1], rgb[2]);
  const auto step = [](float value, float offset) {
    return static_cast<std::uint32_t>(std::clamp(std::lround((value + offset) / 2), 0L, 255L));
  };
  Bin& bin = bins_[step(lab.l, 0) << 16 | step(lab.a, 128) << 8 | step(lab.b, 128)];
  bin.l += lab.l;
  bin.a += lab.a;
  bin.b += lab.b;
  for (int c = 0; c < 3; ++c) {
    bin.rgb[c] += rgb[c];
  }
  ++bin.count;
}

std::vector<Ink> InkPalette::Inks(std::uint64_t fewestPixels) const {
  std::vector<Colour> colours;
  colours.reserve(bins_.size());
  for (const auto& [key, bin] : bins_) {
    const auto n = static_cast<double>(bin.count);
    colours.push_back({{static_cast<float>(bin.l / n), static_cast<float>(bin.a / n),
                        static_cast<float>(bin.b / n)},
                       bin.rgb,
                       bin.count});
  }
  std::vector<Ink> inks;
  Ink largestSmall;
  // At most kMostGroups seeds are tried, and collection stops once kMostInks inks are kept.
  for (int group = 0; group < kMostGroups && inks.size() < kMostInks; ++group) {
    const auto seed = std::max_element(
        colours.begin(), colours.end(),
        [](const Colour& one, const Colour& other) { return one.count < other.count; });
    // Stops when there are no bins or when every bin has been claimed.
    if (seed == colours.end() || seed->count == 0) {
      break;
    }
    Lab centre = seed->lab;
    // Up to kCentreRounds mean shifts; the loop ends early once a shift moves the centre less than
    // 0.1.
    for (int round = 0; round < kCentreRounds; ++round) {
      const Lab moved = MeanAbout(colours, centre).first;
      const bool settled = DeltaE76(moved, centre) < 0.1F;
      centre = moved;
      if (settled) {
        break;
      }
    }
    Ink ink{centre, {}, 0};
    std::array<std::uint64_t, 3> sums{};
    for (Colour& colour : colours) {
      if (colour.count > 0 && DeltaE76(colour.lab, centre) <= kInkSpread) {
        for (int c = 0; c < 3; ++c) {
          sums[c] += colour.rgb[c];
        }
        ink.pixels += colour.count;
        colour.count = 0;
      }
    }
    if (ink.pixels == 0) {
      // The centre drifted away from every colour left: the seed makes the ink alone.
      ink.pixels = seed->count;
      sums = seed->rgb;
      ink.lab = seed->lab;
      seed->count = 0;
    }
    // Rounded division: sums of 5 over 2 pixels give 3.
    for (int c = 0; c < 3; ++c) {
      ink.rgb[c] = static_cast<std::uint8_t>((sums[c] + ink.pixels / 2) / ink.pixels);
    }
    // Groups below the threshold are dropped. Only the largest of them survives, and only when no
    // group reaches the threshold, so a palette is empty only when no colour was added.
    if (ink.pixels >= fewestPixels) {
      inks.push_back(ink);
    } else if (ink.pixels > largestSmall.pixels) {
      largestSmall = ink;
    }
  }
  if (inks.empty() && largestSmall.pixels > 0) {
    inks.push_back(largestSmall);
  }
  // Most pixels first; inks with equal counts keep the order they were found in.
  std::stable_sort(inks.begin(), inks.end(),
                   [](const Ink& one, const Ink& other) { return one.pixels > other.pixels; });
  return inks;
}

// inks must not be empty; on a tie the lower index wins.
std::size_t NearestInk(const std::vector<Ink>& inks, const Lab& colour) {
  std::size_t nearest = 0;
  float distance = DeltaE76(inks[0].lab, colour);
  for (std::size_t i = 1; i < inks.size(); ++i) {
    const float d = DeltaE76(inks[i].lab, colour);
    if (d < distance) {
      nearest = i;
      distance = d;
    }
  }
  return nearest;
}

// Projects the pale ink onto the line from the paper to each ink farther from the paper, with t =
// dot(pale−paper, strong−paper)/|strong−paper|². For paper L 95 and strong L 35 (both with a and b
// at 0), a pale L 65 gives t = 0.5 and lies on the line. The farthest ink that passes the test
// wins.
std::size_t StrongestShadeOf(const std::vector<Ink>& inks, std::size_t pale, const Lab& paper) {
  std::size_t strongest = pale;
  float strength = DeltaE76(inks[pale].lab, paper);
  for (std::size_t strong = 0; strong < inks.size(); ++strong) {
    const float candidate = DeltaE76(inks[strong].lab, paper);
    if (candidate <= strength) {
      continue;
    }
    // Where the pale ink lies along the line from the paper to the strong one, and how far off.
    const float dl = inks[strong].lab.l - paper.l;
    const float da = inks[strong].lab.a - paper.a;
    const float db = inks[strong].lab.b - paper.b;
    const float t = ((inks[pale].lab.l - paper.l) * dl + (inks[pale].lab.a - paper.a) * da +
                     (inks[pale].lab.b - paper.b) * db) /
                    (candidate * candidate);
    const Lab onLine{paper.l + t * dl, paper.a + t * da, paper.b + t * db};
    if (t >= kFaintestShade && t <= 1 && DeltaE76(inks[pale].lab, onLine) <= kInkSpread) {
      strongest = strong;
      strength = candidate;
    }
  }
  return strongest;
}

}  // namespace pagefold::mrc
