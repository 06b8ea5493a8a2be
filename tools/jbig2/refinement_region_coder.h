#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/mq_encoder.h"

namespace pagefold::jbig2 {

// Generic refinement region coding (T.88 6.3) without typical prediction: each pixel is coded in
// a context of its coded neighbours and of the reference bitmap's pixels around the same spot.
// The contexts live as long as the coder, so a text region codes all its refinements with one
// shared set (6.4.11.3).
class RefinementRegionCoder {
 public:
  // GRTEMPLATE 0 (13 pixels, the adaptive pixels at their nominal (-1, -1)) or 1 (10 pixels).
  explicit RefinementRegionCoder(int templateNumber);

  // Codes `bitmap`; the reference's top-left pixel lies at (referenceDx, referenceDy) of it
  // (GRREFERENCEDX, GRREFERENCEDY). Pixels outside either bitmap are white.
  void Encode(MqEncoder& coder, const BilevelBitmap& bitmap, const BilevelBitmap& reference,
              std::int32_t referenceDx, std::int32_t referenceDy);

 private:
  int templateNumber_;
  std::vector<MqContext> contexts_;
};

// The adaptive pixels GRTEMPLATE 0 carries in segment headers: A1x A1y A2x A2y.
inline constexpr std::array<signed char, 4> kNominalRefinementAdaptivePixels = {-1, -1, -1, -1};

}  // namespace pagefold::jbig2
