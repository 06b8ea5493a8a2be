#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/generic_region_coder.h"

namespace pagefold::jbig2 {

// Data of an immediate generic region segment (T.88 7.4.6) holding `bitmap` with its top-left
// corner at (x, y) of the page: MQ coding, template 0 with the given adaptive pixels, TPGDON off.
std::vector<std::uint8_t> GenericRegionData(const BilevelBitmap& bitmap, std::uint32_t x,
                                            std::uint32_t y,
                                            const AdaptivePixels& adaptive = kPageAdaptivePixels);
// The same with any template and typical prediction.
std::vector<std::uint8_t> GenericRegionData(const BilevelBitmap& bitmap, std::uint32_t x,
                                            std::uint32_t y, const GenericCoding& coding);

// The template, adaptive pixels and typical prediction that code this bitmap smallest, judged on
// a sample of its rows when it is large. Typical prediction comes only with the adaptive pixels at
// their nominal places.
GenericCoding ChooseGenericCoding(const BilevelBitmap& bitmap);

// The coding with typical prediction to try against `coding`: the same template with its adaptive
// pixels at their nominal places, where every reader draws typical prediction right.
GenericCoding TypicalPredictionCandidate(const GenericCoding& coding);

}  // namespace pagefold::jbig2
