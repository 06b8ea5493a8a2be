// The colour differences of a page's marks between the page and a rendering of its PDF, per
// colour: the measuring step of mrc_colours.sh.
//   bench_mrc_colours SOURCE RENDERED COLOURS
// COLOURS is a file of "name #rrggbb" lines; prints "name pixels median p90" per colour, then
// the same for all marks together.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "image/image_reader.h"
#include "mark_colours.h"

namespace {

std::vector<std::uint8_t> RgbOf(const char* path) {
  pagefold::DecodedImage image = pagefold::DecodeImageOrRaise(path, 0);
  const auto* rgb = std::get_if<pagefold::RgbBitmap>(&image.bitmap);
  if (rgb == nullptr) {
    throw std::runtime_error(std::string(path) + " is not a colour image");
  }
  return {rgb->Pixels().begin(), rgb->Pixels().end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE RENDERED COLOURS\n", argv[0]);
    return 2;
  }
  try {
    const auto colours = pagefold::testing::ReadMarkColours(argv[3]);
    for (const auto& row :
         pagefold::testing::MarkColourDifferences(RgbOf(argv[1]), RgbOf(argv[2]), colours)) {
      std::printf("%s %zu %.1f %.1f\n", row.name.c_str(), row.pixels, row.median, row.percentile90);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
