#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How far the marks of a drawn page change colour in a rendering of its PDF: shared by the
// layered page tests and the bench that prints the whole table.
namespace pagefold::testing {

struct MarkColour {
  std::string name;
  std::array<std::uint8_t, 3> rgb{};
};

// The colours of map_colours.txt: a name and #rrggbb per line.
std::vector<MarkColour> ReadMarkColours(const std::string& path);

struct MarkDifferences {
  std::string name;
  std::size_t pixels = 0;  // how many of the source's pixels are this colour's marks
  float median = 0;        // CIE76 colour differences of those pixels, source to rendering
  float percentile90 = 0;
};

// Per colour, then "all" for every mark pixel together: the differences between `source` and
// `rendered` (interleaved RGB, the same size) at the source's pixels that lie within a few units
// of that colour, the solid ink of its marks without the rims where it blends into the paper.
std::vector<MarkDifferences> MarkColourDifferences(std::span<const std::uint8_t> source,
                                                   std::span<const std::uint8_t> rendered,
                                                   const std::vector<MarkColour>& colours);

}  // namespace pagefold::testing
