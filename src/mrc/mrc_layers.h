#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/bitmap.h"

namespace pagefold::mrc {

// Marks of one ink: painted in its colour where the mask is black.
struct InkLayer {
  std::array<std::uint8_t, 3> colour{};
  BilevelBitmap mask;  // the page's size times PageLayers::maskScale
};

// The layers of a document page: drawn in this order, they give the page back.
struct PageLayers {
  // The page with the text taken out, reduced by kBackgroundReduction (rounded up).
  Bitmap background;
  // The text and line art, one layer per ink, the most used first (at least one): their masks
  // do not overlap. Grey pages have grey inks.
  std::vector<InkLayer> inks;
  // The masks' size in the page's pixels: 1, or 2 below 200 dpi.
  std::int32_t maskScale = 1;
};

inline constexpr int kBackgroundReduction = 3;

// Splits a page scanned at `dpi` into layers, grey ones when `grey` (the page's channels then
// agree). Text is what an adaptive threshold of the darkest channel finds, less speckle,
// halftones, smooth photographic areas and solid blobs. nullopt when too little text is found:
// the page is a picture.
std::optional<PageLayers> SplitPage(const RgbBitmap& page, std::int32_t dpi, bool grey);

}  // namespace pagefold::mrc
