#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace pagefold::jbig2 {

struct EncoderOptions {
  // Symbol mode: connected components coded once in a symbol dictionary and placed by a text
  // region; otherwise the page is one lossless generic region.
  bool symbolMode = false;
  // Correlation threshold of the symbol classifier, 0.4 .. 0.9.
  double threshold = 0.85;
  // With symbol mode: every instance that differs from its symbol is refined to its exact
  // pixels, so the page decodes exactly. Generic mode is lossless anyway; both take lossless
  // symbol coding wherever that is smaller than one generic region.
  bool lossless = false;
};

// A standalone JBIG2 file (T.88 Annex D, sequential organisation) holding `page` as page 1. The
// page information carries zero resolutions; they are the caller's to fill in.
std::vector<std::uint8_t> EncodeJbig2File(const BilevelBitmap& page, const EncoderOptions& options);

}  // namespace pagefold::jbig2
