#include "mrc/ink_layers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "mrc/ink_palette.h"

namespace pagefold::mrc {
namespace {

// A pixel at most this much lighter than the darkest of its neighbours in the mark is at the
// heart of a stroke: the rest is the rim where the stroke blends into the paper.
constexpr int kHeartTolerance = 12;
// Inks this far apart in hue and saturation, or in lightness, are different inks meeting in one
// mark (lines that cross); closer ones are shades of one ink.
constexpr float kDistinctChroma = 20;
constexpr float kDistinctLightness = 40;
// A shade of an ink this much lighter (L*) is the same ink in thinner strokes.
constexpr float kPalerShade = 8;
// A mark has wide strokes when this share of its heart's pixels lie inside them.
constexpr double kWideShare = 0.15;
// A second ink counts in a mark from this share of its heart's pixels.
constexpr double kSecondInkShare = 0.1;
constexpr std::uint8_t kUnlabelled = 0xFF;

// A mark's pixels in its box, row by row.
class MarkBox {
 public:
  explicit MarkBox(const Mark& mark)
      : pix_(mark.pix.get()),
        width_(pixGetWidth(pix_)),
        height_(pixGetHeight(pix_)),
        x_(mark.x),
        y_(mark.y) {}

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t PageX(std::int32_t x) const { return x_ + x; }
  std::int32_t PageY(std::int32_t y) const { return y_ + y; }
  bool Has(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ &&
           GET_DATA_BIT(pixGetData(pix_) + y * pixGetWpl(pix_), x) != 0;
  }

 private:
  PIX* pix_;
  std::int32_t width_;
  std::int32_t height_;
  std::int32_t x_;
  std::int32_t y_;
};

// A pixel at the heart of a stroke, by its place in the mark's box, and its colour: the mean of
// the heart pixels about it, since a scanner's noise tints single pixels of dark ink.
struct Heart {
  std::size_t at = 0;
  std::array<std::uint8_t, 3> rgb{};
  bool inside = false;  // within a stroke wide enough that all its neighbours are heart too
};

// The pixels of the mark that no neighbour in the mark is much darker than.
std::vector<Heart> Hearts(const MarkBox& box, const RgbBitmap& page,
                          const std::vector<std::uint8_t>& inkLevels) {
  const auto level = [&](std::int32_t x, std::int32_t y) {
    return static_cast<int>(
        inkLevels[static_cast<std::size_t>(box.PageY(y)) * page.Width() + box.PageX(x)]);
  };
  const std::int32_t width = box.Width();
  std::vector<std::uint8_t> isHeart(static_cast<std::size_t>(width) * box.Height());
  for (std::int32_t y = 0; y < box.Height(); ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (!box.Has(x, y)) {
        continue;
      }
      int darkest = level(x, y);
      for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          if (box.Has(x + dx, y + dy)) {
            darkest = std::min(darkest, level(x + dx, y + dy));
          }
        }
      }
      isHeart[static_cast<std::size_t>(y) * width + x] = level(x, y) <= darkest + kHeartTolerance;
    }
  }
  std::vector<Heart> hearts;
  for (std::int32_t y = 0; y < box.Height(); ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (!isHeart[static_cast<std::size_t>(y) * width + x]) {
        continue;
      }
      std::array<int, 3> sums{};
      int count = 0;
      bool inside = x > 0 && y > 0 && x + 1 < width && y + 1 < box.Height();
      for (std::int32_t ny = std::max(0, y - 1); ny <= std::min(box.Height() - 1, y + 1); ++ny) {
        const auto row = page.Row(box.PageY(ny));
        for (std::int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
          if (isHeart[static_cast<std::size_t>(ny) * width + nx]) {
            for (int c = 0; c < 3; ++c) {
              sums[c] += row[3 * static_cast<std::size_t>(box.PageX(nx)) + c];
            }
            ++count;
          } else {
            inside = false;
          }
        }
      }
      Heart heart{static_cast<std::size_t>(y) * width + x, {}, inside};
      for (int c = 0; c < 3; ++c) {
        heart.rgb[c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
      }
      hearts.push_back(heart);
    }
  }
  return hearts;
}

bool Distinct(const Ink& one, const Ink& other) {
  return std::hypot(one.lab.a - other.lab.a, one.lab.b - other.lab.b) >= kDistinctChroma ||
         std::abs(one.lab.l - other.lab.l) >= kDistinctLightness;
}

// The inks to paint with, and per ink the strongest one it is a paler shade of.
struct Inks {
  Inks(std::vector<Ink> inks, const Lab& paper) : all(std::move(inks)) {
    for (std::size_t ink = 0; ink < all.size(); ++ink) {
      strongestShadeOf.push_back(StrongestShadeOf(all, ink, paper));
    }
  }

  std::vector<Ink> all;
  std::vector<std::size_t> strongestShadeOf;
};

// The ink of every pixel of the mark's box (kUnlabelled outside the mark).
std::vector<std::uint8_t> LabelMark(const MarkBox& box, const std::vector<Heart>& hearts,
                                    const Inks& palette) {
  const std::vector<Ink>& inks = palette.all;
  const std::int32_t width = box.Width();
  std::vector<std::uint8_t> labels(static_cast<std::size_t>(width) * box.Height(), kUnlabelled);
  const auto heartPixels = static_cast<double>(hearts.size());
  const auto inside = static_cast<double>(
      std::count_if(hearts.begin(), hearts.end(), [](const Heart& heart) { return heart.inside; }));
  // A mark of thin strokes only (a small letter, a dot) blends into the paper even at its heart:
  // it shows its ink paler throughout.
  const bool thin = inside < kWideShare * heartPixels;
  std::vector<std::uint64_t> counts(inks.size());
  for (const Heart& heart : hearts) {
    std::size_t ink = NearestInk(inks, LabOf(heart.rgb[0], heart.rgb[1], heart.rgb[2]));
    if (thin) {
      ink = palette.strongestShadeOf[ink];
    }
    labels[heart.at] = static_cast<std::uint8_t>(ink);
    ++counts[ink];
  }
  // The mark's ink is the darkest of the shades of its most frequent one that hold a fair share
  // of its heart: where a thin stroke is paler, its joins still show the full ink.
  const std::size_t frequent =
      static_cast<std::size_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  const auto fairShare = [&](std::size_t ink) {
    return counts[ink] >= kSecondInkShare * heartPixels;
  };
  std::size_t main = frequent;
  for (std::size_t ink = 0; ink < inks.size(); ++ink) {
    if (fairShare(ink) && !Distinct(inks[ink], inks[frequent]) &&
        inks[ink].lab.l <= inks[main].lab.l - kPalerShade) {
      main = ink;
    }
  }
  bool several = false;
  for (std::size_t ink = 0; ink < inks.size(); ++ink) {
    several = several || (fairShare(ink) && Distinct(inks[ink], inks[main]));
  }
  if (!several) {
    for (std::int32_t y = 0; y < box.Height(); ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        if (box.Has(x, y)) {
          labels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(main);
        }
      }
    }
    return labels;
  }
  // Shades of the main ink join it; the rim takes the ink of the nearest heart pixel.
  std::deque<std::size_t> queue;
  for (std::size_t at = 0; at < labels.size(); ++at) {
    if (labels[at] != kUnlabelled) {
      if (!Distinct(inks[labels[at]], inks[main])) {
        labels[at] = static_cast<std::uint8_t>(main);
      }
      queue.push_back(at);
    }
  }
  while (!queue.empty()) {
    const std::size_t at = queue.front();
    queue.pop_front();
    const auto x = static_cast<std::int32_t>(at % width);
    const auto y = static_cast<std::int32_t>(at / width);
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
      for (std::int32_t dx = -1; dx <= 1; ++dx) {
        const std::size_t next = static_cast<std::size_t>(y + dy) * width + (x + dx);
        if (box.Has(x + dx, y + dy) && labels[next] == kUnlabelled) {
          labels[next] = labels[at];
          queue.push_back(next);
        }
      }
    }
  }
  return labels;
}

// Per mark, the ink of each pixel of its box; per ink, how many pixels it paints.
struct Labelling {
  std::vector<std::vector<std::uint8_t>> marks;
  std::vector<std::uint64_t> pixels;
};

Labelling LabelMarks(const std::vector<Mark>& marks, const std::vector<std::vector<Heart>>& hearts,
                     const Inks& inks) {
  Labelling labelling;
  labelling.pixels.resize(inks.all.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    labelling.marks.push_back(LabelMark(MarkBox(marks[i]), hearts[i], inks));
    for (const std::uint8_t label : labelling.marks.back()) {
      if (label != kUnlabelled) {
        ++labelling.pixels[label];
      }
    }
  }
  return labelling;
}

}  // namespace

std::vector<InkLayer> SeparateInks(const RgbBitmap& page,
                                   const std::vector<std::uint8_t>& inkLevels,
                                   const std::vector<Mark>& marks, const Lab& paper,
                                   std::int32_t dpi) {
  InkPalette palette;
  std::vector<std::vector<Heart>> hearts;
  for (const Mark& mark : marks) {
    hearts.push_back(Hearts(MarkBox(mark), page, inkLevels));
    for (const Heart& heart : hearts.back()) {
      palette.Add(heart.rgb.data());
    }
  }
  // About the heart of a few letters: less is a stray colour, which takes the nearest ink.
  const auto fewestPixels = static_cast<std::uint64_t>(std::max(16, dpi * dpi / 900));
  Inks inks(palette.Inks(fewestPixels), paper);
  if (inks.all.empty()) {
    return {};
  }
  // An ink that ends up painting next to nothing (its colours went to the marks of other inks)
  // is dropped, and its few marks take the nearest ink left.
  Labelling labelling = LabelMarks(marks, hearts, inks);
  for (;;) {
    std::vector<Ink> kept;
    for (std::size_t ink = 0; ink < inks.all.size(); ++ink) {
      if (labelling.pixels[ink] >= fewestPixels) {
        kept.push_back(inks.all[ink]);
      }
    }
    if (kept.size() == inks.all.size() || kept.empty()) {
      break;
    }
    inks = Inks(std::move(kept), paper);
    labelling = LabelMarks(marks, hearts, inks);
  }
  std::vector<InkLayer> layers;
  // Layers in the order of the inks, without the unused ones.
  std::vector<std::size_t> layerOf(inks.all.size());
  for (std::size_t ink = 0; ink < inks.all.size(); ++ink) {
    layerOf[ink] = layers.size();
    if (labelling.pixels[ink] > 0) {
      layers.push_back({inks.all[ink].rgb, BilevelBitmap(page.Width(), page.Height())});
    }
  }
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const MarkBox box(marks[i]);
    const std::vector<std::uint8_t>& labels = labelling.marks[i];
    for (std::int32_t y = 0; y < box.Height(); ++y) {
      for (std::int32_t x = 0; x < box.Width(); ++x) {
        const std::uint8_t label = labels[static_cast<std::size_t>(y) * box.Width() + x];
        if (label != kUnlabelled) {
          layers[layerOf[label]].mask.SetBlack(box.PageX(x), box.PageY(y), true);
        }
      }
    }
  }
  return layers;
}

}  // namespace pagefold::mrc
