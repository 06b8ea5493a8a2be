#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/jbig2_encoder.h"

namespace pagefold::jbig2 {

// A standalone JBIG2 file (T.88 Annex D, sequential organisation) holding `pages` as pages 1 to
// n; one page gives the file of EncodeJbig2File. In symbol mode the symbols drawn on more than
// one page are coded once, in a symbol dictionary associated with no page (segment 0) that every
// page's text region refers to; each page's own symbols go into a dictionary of that page. The
// page information carries zero resolutions; they are the caller's to fill in.
std::vector<std::uint8_t> EncodeJbig2Pages(const std::vector<BilevelBitmap>& pages,
                                           const EncoderOptions& options);

}  // namespace pagefold::jbig2
