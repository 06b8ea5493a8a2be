/*
 * Works out the page size, page unit and image-fit options for a frame of width × height pixels at
 * dpi, using its natural size in points (pixels × 72 / dpi). For example, 2480×3508 px at 300 dpi
 * gives 595.2×841.92 points, which becomes a 595×842 page. A frame outside the page limits gets a
 * larger user unit and a clamped page size, and is drawn at the largest scale that fits both
 * sides.
 */
#include "engine/page_geometry.h"

#include <algorithm>
#include <cmath>

#include "util/number_text.h"

namespace pagefold {
namespace {

constexpr double kPointsPerInch = 72;

// Rounds to the nearest whole number, halves to the even neighbour (595.2 -> 595, 841.92 -> 842).
double RoundHalfEven(double value) {
  // Uses the current rounding mode, which by default rounds to nearest, ties to even.
  return std::nearbyint(value);
}

std::string NumberText(double value) {
  return FormatGeneral(value, 15);
}

}  // namespace

PageGeometry PageGeometryFor(std::int32_t width, std::int32_t height, std::int32_t dpi) {
  const double naturalWidth = width * kPointsPerInch / dpi;
  const double naturalHeight = height * kPointsPerInch / dpi;
  PageGeometry geometry;
  if (std::min(naturalWidth, naturalHeight) >= kSmallestPageSide &&
      std::max(naturalWidth, naturalHeight) <= kLargestPageSide) {
    // The page is begun at whole points and then fitted to the frame's exact size.
    geometry.width = RoundHalfEven(naturalWidth);
    geometry.height = RoundHalfEven(naturalHeight);
    geometry.fitOptions = "adjustpage dpi=" + std::to_string(dpi) + " fitmethod=meet";
    geometry.unitsPerPixel = kPointsPerInch / dpi;
    geometry.frameTop = geometry.height;
    return geometry;
  }
  // For example, a natural width of 28800 points gives userUnit 2 and a 14400-unit page.
  geometry.userUnit = std::max(1.0, std::max(naturalWidth, naturalHeight) / kLargestPageSide);
  geometry.width =
      std::clamp(naturalWidth / geometry.userUnit, kSmallestPageSide, kLargestPageSide);
  geometry.height =
      std::clamp(naturalHeight / geometry.userUnit, kSmallestPageSide, kLargestPageSide);
  if (geometry.userUnit > 1) {
    geometry.pageOptions = "userunit=" + NumberText(geometry.userUnit);
  }
  geometry.fitOptions = "dpi=" + std::to_string(dpi) + " boxsize={" + NumberText(geometry.width) +
                        " " + NumberText(geometry.height) + "} fitmethod=meet";
  // A 10×20 px frame at 300 dpi has a natural size of 2.4×4.8. Its width is clamped to 3, and
  // scale is min(1.25, 1) = 1, so the frame is drawn 2.4 wide.
  const double scale = std::min(geometry.width / naturalWidth, geometry.height / naturalHeight);
  geometry.unitsPerPixel = kPointsPerInch / dpi * scale;
  geometry.frameTop = naturalHeight * scale;
  return geometry;
}

}  // namespace pagefold
