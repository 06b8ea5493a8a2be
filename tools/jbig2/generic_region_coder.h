#pragma once

#include <vector>

#include "image/bitmap.h"
#include "jbig2/mq_encoder.h"

namespace pagefold::jbig2 {

// Generic region coding (T.88 6.2) with template 0, the nominal adaptive pixels
// A1 (3,-1), A2 (-3,-1), A3 (2,-2), A4 (-2,-2) and no typical prediction. The 65536 contexts live
// as long as the coder, so a symbol dictionary codes all its bitmaps with one shared set (6.5.8.1).
class GenericRegionCoder {
 public:
  GenericRegionCoder() : contexts_(1 << 16) {}

  void Encode(MqEncoder& coder, const BilevelBitmap& bitmap);

 private:
  std::vector<MqContext> contexts_;
};

// The adaptive pixel bytes written after the generic region and symbol dictionary flags:
// A1x A1y A2x A2y A3x A3y A4x A4y as signed bytes.
inline constexpr signed char kTemplate0AdaptivePixels[8] = {3, -1, -3, -1, 2, -2, -2, -2};

}  // namespace pagefold::jbig2
