#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "mrc/lab_colour.h"
#include "mrc/mark.h"
#include "mrc/mrc_layers.h"

namespace pagefold::mrc {

// Sorts the marks of `page` by ink. `inkLevels` holds, per pixel of the page, how little ink it
// carries (0 all ink, 200 paper). The inks are the colours found at the heart of the marks, where
// their strokes are darkest. Each such pixel takes its nearest ink and the rest of its mark's
// pixels the ink of the nearest of them, so that neighbouring marks never mix. A mark whose
// heart shows shades of one ink is painted throughout in the darkest shade that holds a fair
// share of it; one of thin strokes only, which blend into the `paper` even at their heart, in
// the strongest ink that its colour is a paler shade of. An ink that would paint next to nothing
// is left out. The layers come the most used first; none is empty.
std::vector<InkLayer> SeparateInks(const RgbBitmap& page,
                                   const std::vector<std::uint8_t>& inkLevels,
                                   const std::vector<Mark>& marks, const Lab& paper,
                                   std::int32_t dpi);

}  // namespace pagefold::mrc
