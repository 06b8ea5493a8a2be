#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/mq_encoder.h"

namespace pagefold::jbig2 {

// The four adaptive pixels of template 0 as offsets from the coded pixel, in the order the
// segment headers carry them: A1x A1y A2x A2y A3x A3y A4x A4y (T.88 6.2.5.4). Every one lies in a
// row above, or to the left in the same row, and none on a fixed template pixel.
using AdaptivePixels = std::array<signed char, 8>;

// The positions T.88 names as nominal; small symbol bitmaps code best with them.
inline constexpr AdaptivePixels kNominalAdaptivePixels = {3, -1, -3, -1, 2, -2, -2, -2};
// Positions further out that see the stroke and row structure of 300 dpi text: on scanned and
// rendered pages they code 4 to 7 % smaller than the nominal ones (measured with bench/).
inline constexpr AdaptivePixels kPageAdaptivePixels = {5, -1, 1, -4, 4, -3, -3, -4};
// Closer positions, found the same way, that suit some pages of dense small text better.
inline constexpr AdaptivePixels kDenseTextAdaptivePixels = {4, -1, 1, -4, 3, -2, -1, -4};

// How a generic region is coded: GBTEMPLATE 0..3, its adaptive pixels (templates 1 to 3 use only
// the first) and typical prediction (TPGDON, 6.2.5.7).
struct GenericCoding {
  int templateNumber = 0;
  AdaptivePixels adaptive = kNominalAdaptivePixels;
  bool typicalPrediction = false;
};

// Generic region coding (T.88 6.2). Contexts are numbered as T.88 numbers them, since typical
// prediction shares one of them with the pixels. The contexts live as long as the coder, so a
// symbol dictionary codes all its bitmaps with one shared set (6.5.8.1).
class GenericRegionCoder {
 public:
  // Raises std::invalid_argument for adaptive pixels in the coded row or more than 11 pixels
  // apart within one row.
  explicit GenericRegionCoder(const AdaptivePixels& adaptive = kNominalAdaptivePixels);
  explicit GenericRegionCoder(const GenericCoding& coding);

  void Encode(MqEncoder& coder, const BilevelBitmap& bitmap);

 private:
  // One row above the coded pixel as the template sees it: a window of pixels x+low .. x+high
  // that slides one pixel per step, and a table from the window's contents to the context bits
  // of the template pixels inside it.
  struct RowWindow {
    std::int32_t dy = 0;
    std::int32_t low = 0;
    std::int32_t high = 0;
    std::vector<std::uint16_t> bits;
  };
  static std::vector<RowWindow> TemplateWindows(const GenericCoding& coding);

  std::vector<RowWindow> windows_;
  // Pixels of the coded row in the context: x-1 .. x-currentPixels_ in bits 0 up.
  int currentPixels_ = 4;
  bool typicalPrediction_ = false;
  std::uint32_t typicalContext_ = 0;
  std::vector<MqContext> contexts_;
};

}  // namespace pagefold::jbig2
