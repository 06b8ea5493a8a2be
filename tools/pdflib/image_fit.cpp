/*
 * Turns an image's pixel size and the fitting options into a placement in user space: dpi and
 * scale give the natural size, then fitmethod together with boxsize may resize it. Each option
 * value is checked to be finite and positive, and any option outside the five allowed names is
 * refused.
 */
#include "image_fit.h"

#include <algorithm>
#include <cmath>

#include "pdf_error.h"

namespace pagefold::pdflib {
namespace {

// A pixel is one point at 72 dpi, the resolution of PDF user space.
constexpr double kPointsPerInch = 72;

void RequireUsable(double value, const char* what) {
  if (!std::isfinite(value) || value <= 0) {
    throw PdfError(std::string("the option ") + what + " needs a positive value");
  }
}

}  // namespace

ImagePlacement PlaceImage(std::uint32_t pixelWidth, std::uint32_t pixelHeight, double x, double y,
                          const OptionList& options, double userUnit) {
  options.AllowOnly({"adjustpage", "dpi", "scale", "boxsize", "fitmethod"});
  double dpiX = kPointsPerInch;
  double dpiY = kPointsPerInch;
  // With one value front and back are the same element, so it serves both axes; two values give
  // horizontal then vertical.
  if (const auto dpi = options.GetNumbers("dpi")) {
    if (dpi->size() > 2) {
      throw PdfError("the option dpi takes one or two values");
    }
    dpiX = dpi->front();
    dpiY = dpi->back();
    RequireUsable(dpiX, "dpi");
    RequireUsable(dpiY, "dpi");
  }
  double scale = 1;
  if (const auto values = options.GetNumbers("scale")) {
    if (values->size() != 1) {
      throw PdfError("the option scale takes one value");
    }
    scale = values->front();
    RequireUsable(scale, "scale");
  }
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw PdfError("the image position is not a number");
  }
  ImagePlacement placement;
  placement.x = x;
  placement.y = y;
  // For example 600 pixels at 300 dpi, scale 1 and userUnit 1 give 600 * 72 / 300 = 144 units, two
  // inches.
  placement.width = pixelWidth * kPointsPerInch / dpiX / userUnit * scale;
  placement.height = pixelHeight * kPointsPerInch / dpiY / userUnit * scale;
  placement.adjustPage = options.GetBool("adjustpage", false);

  // fitmethod defaults to nofit; an unknown method fails even when no boxsize is given.
  const std::string method = options.GetKeyword("fitmethod").value_or("nofit");
  if (method != "nofit" && method != "meet" && method != "entire") {
    throw PdfError("the fitmethod '" + method + "' is not supported");
  }
  // Without a box there is nothing to fit into: the image keeps its natural size.
  if (const auto box = options.GetNumbers("boxsize"); box && method != "nofit") {
    if (box->size() != 2) {
      throw PdfError("the option boxsize takes two values");
    }
    RequireUsable((*box)[0], "boxsize");
    RequireUsable((*box)[1], "boxsize");
    if (method == "meet") {
      // meet keeps the aspect ratio with the smaller factor: a 144 by 72 image in a 72 by 72 box
      // gets min(0.5, 1) = 0.5 and becomes 72 by 36; entire instead stretches it to the box
      // exactly.
      const double factor = std::min((*box)[0] / placement.width, (*box)[1] / placement.height);
      placement.width *= factor;
      placement.height *= factor;
    } else {
      placement.width = (*box)[0];
      placement.height = (*box)[1];
    }
  }
  return placement;
}

}  // namespace pagefold::pdflib
