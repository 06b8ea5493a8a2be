/*
 * Measures how far the solid-ink pixels of a drawn page change colour in its rendering.
 * ReadMarkColours turns a file of name and #rrggbb pairs into colours, whose order sets the order
 * of the summaries. MarkColourDifferences gives each source pixel to a colour it lies near and
 * records its CIE76 difference to the rendered pixel. Summary reduces each colour's list, and then
 * the pooled list "all", to a count, median and 90th percentile.
 */
#include "mark_colours.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "mrc/lab_colour.h"

namespace pagefold::testing {
namespace {

// A source pixel this close to a colour is its solid ink (the page's noise stays within it).
constexpr float kSolidInk = 12;

MarkDifferences Summary(std::string name, std::vector<float> differences) {
  MarkDifferences summary;
  summary.name = std::move(name);
  summary.pixels = differences.size();
  // With no pixels the median and percentile stay 0.
  if (differences.empty()) {
    return summary;
  }
  std::sort(differences.begin(), differences.end());
  // For an even count this takes the upper middle: 4 values give index 2.
  summary.median = differences[differences.size() / 2];
  // The index never reaches the end: 10 values give index 9, and 5 values give index 4.
  summary.percentile90 = differences[differences.size() * 9 / 10];
  return summary;
}

}  // namespace

std::vector<MarkColour> ReadMarkColours(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::vector<MarkColour> colours;
  std::string name;
  std::string hex;
  // Tokens are split on any whitespace, and reading stops at the end of the file or at the first
  // failed read.
  while (in >> name >> hex) {
    if (hex.size() != 7 || hex[0] != '#') {
      throw std::runtime_error("not a #rrggbb colour in " + path + ": " + hex);
    }
    MarkColour colour{name, {}};
    for (int c = 0; c < 3; ++c) {
      colour.rgb[c] =
          static_cast<std::uint8_t>(std::strtoul(hex.substr(1 + 2 * c, 2).c_str(), nullptr, 16));
    }
    colours.push_back(colour);
  }
  return colours;
}

std::vector<MarkDifferences> MarkColourDifferences(std::span<const std::uint8_t> source,
                                                   std::span<const std::uint8_t> rendered,
                                                   const std::vector<MarkColour>& colours) {
  if (source.size() != rendered.size() || source.size() % 3 != 0) {
    throw std::invalid_argument("the source and its rendering differ in size");
  }
  std::vector<mrc::Lab> inks;
  for (const MarkColour& colour : colours) {
    inks.push_back(mrc::LabOf(colour.rgb[0], colour.rgb[1], colour.rgb[2]));
  }
  std::vector<std::vector<float>> differences(colours.size());
  std::vector<float> all;
  for (std::size_t at = 0; at < source.size(); at += 3) {
    const mrc::Lab was = mrc::LabOf(source[at], source[at + 1], source[at + 2]);
    for (std::size_t k = 0; k < inks.size(); ++k) {
      // The first colour in file order within kSolidInk takes the pixel, and the break counts it
      // once in "all". Paper and blended rims match no colour and are skipped.
      if (mrc::DeltaE76(was, inks[k]) <= kSolidInk) {
        const float difference =
            mrc::DeltaE76(was, mrc::LabOf(rendered[at], rendered[at + 1], rendered[at + 2]));
        differences[k].push_back(difference);
        all.push_back(difference);
        break;
      }
    }
  }
  std::vector<MarkDifferences> summaries;
  for (std::size_t k = 0; k < colours.size(); ++k) {
    summaries.push_back(Summary(colours[k].name, std::move(differences[k])));
  }
  summaries.push_back(Summary("all", std::move(all)));
  return summaries;
}

}  // namespace pagefold::testing
