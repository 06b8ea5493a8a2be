#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "image/bitmap.h"

namespace pagefold::mrc {

// The layers of a document page: drawn in this order, they give the page back.
struct PageLayers {
  // The page with the text taken out, reduced by kBackgroundReduction (rounded up).
  Bitmap background;
  // Full resolution; black where text or line art is.
  BilevelBitmap mask;
  // Set when all the text has about one colour: the mask is painted in it.
  std::optional<std::array<std::uint8_t, 3>> textColour;
  // Otherwise the text's colours, reduced by kForegroundReduction, seen through the mask.
  Bitmap foreground;
};

inline constexpr int kBackgroundReduction = 3;
inline constexpr int kForegroundReduction = 6;

// Splits a page scanned at `dpi` into layers, grey ones when `grey` (the page's channels then
// agree). Text is what an adaptive threshold finds, less speckle, halftones, smooth photographic
// areas and solid blobs. nullopt when too little text is found: the page is a picture.
std::optional<PageLayers> SplitPage(const RgbBitmap& page, std::int32_t dpi, bool grey);

}  // namespace pagefold::mrc
