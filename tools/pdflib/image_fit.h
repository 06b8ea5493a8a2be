#pragma once

#include <cstdint>

#include "option_list.h"

namespace pagefold::pdflib {

// Where an image lands on the page, in units of the page's user space.
struct ImagePlacement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool adjustPage = false;  // the page takes the size x + width, y + height
};

// Computes the placement from the reference point and the fitting options (dpi, scale,
// boxsize, fitmethod, adjustpage); throws PdfError for unknown or unusable options. The page's
// unit is userUnit / 72 inch, so that dpi stays a physical resolution on any page.
ImagePlacement PlaceImage(std::uint32_t pixelWidth, std::uint32_t pixelHeight, double x, double y,
                          const OptionList& options, double userUnit = 1);

}  // namespace pagefold::pdflib
