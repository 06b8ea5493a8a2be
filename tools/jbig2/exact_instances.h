#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/leftover_regions.h"
#include "jbig2/page_components.h"
#include "jbig2/symbol_classifier.h"
#include "jbig2/text_region_segment.h"

namespace pagefold::jbig2 {

// A page that a few refinements make exact is coded exactly when that costs at most this much
// more than its symbols alone: on a clean page those few pixels can decide between marks such as
// ' and ’ or { and f.
inline constexpr double kExactnessAllowance = 1.10;
// A page whose symbols differ from more than one instance in this many is a scan, where
// exactness costs far more than the allowance; it is not tried.
inline constexpr std::size_t kInstancesPerRefinement = 8;

// A box on the page: the extent of a candidate component.
struct PageBox {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The boxes of the page's candidates, by component number; taken before the classifier
// consumes the components.
std::vector<PageBox> ComponentBoxes(const PageComponents& components);

// An instance drawn with the page's own pixels, refined from its symbol; an empty bitmap keeps
// the symbol.
struct ExactInstance {
  BilevelBitmap bitmap;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// What makes a symbol-coded page exact at the price of a few refinements: drawn as coded (the
// instances' symbols and the leftovers, with OR), a clean page often differs from its source in
// a handful of pixels, and those few pixels can turn one mark into another under OCR. Every
// instance whose box (its symbol's box joined with its component's, `componentBoxes` by
// component number) holds a differing pixel is redrawn with the page's own pixels there. That
// draws only black pixels of the page, so the result is exact when every missing pixel lies in
// some instance's box.
//
// Returns one entry per instance, or nullopt when the page cannot be made exact this way or
// would need more than `maxRefined` refinements. A page that is exact already gets none.
std::optional<std::vector<ExactInstance>> ExactInstances(
    const BilevelBitmap& page, const std::vector<BilevelBitmap>& symbols,
    const std::vector<SymbolInstance>& instances, const std::vector<PageBox>& componentBoxes,
    const std::vector<Leftover>& leftovers, std::size_t maxRefined);

// The refinements of a text region that draws `exact`, one per instance; empty when no instance
// is refined.
std::vector<Refinement> RefinementsOf(const std::vector<ExactInstance>& exact);

}  // namespace pagefold::jbig2
