#pragma once

#include <cstdint>
#include <string>

namespace pagefold {

// Where one frame goes: the page it gets and how the image fills it. A frame whose natural size
// (pixels at its resolution) is a usable page keeps it exactly; a frame too small for a page is
// drawn on the smallest page, scaled up as far as its proportions allow; a frame too large gets
// a page whose unit (UserUnit) is larger than a point, so that its physical size holds.
struct PageGeometry {
  double width = 0;  // page size in page units, for PDF_begin_page_ext
  double height = 0;
  double userUnit = 1;       // points per page unit
  std::string pageOptions;   // for PDF_begin_page_ext
  std::string fitOptions;    // for PDF_fit_image at (0, 0)
  double unitsPerPixel = 0;  // of the frame as drawn
  double frameTop = 0;       // the drawn frame's upper edge above the page's lower edge
};

// ISO 32000's page limits, in page units.
inline constexpr double kSmallestPageSide = 3;
inline constexpr double kLargestPageSide = 14400;

PageGeometry PageGeometryFor(std::int32_t width, std::int32_t height, std::int32_t dpi);

}  // namespace pagefold
