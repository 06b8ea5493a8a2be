#pragma once

#include <leptonica/allheaders.h>

#include <memory>

#include "image/bitmap.h"

namespace pagefold::jbig2 {

// One owner per leptonica object; leptonica's destroy functions take the address of the pointer.
struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
struct BoxaDeleter {
  void operator()(BOXA* boxa) const { boxaDestroy(&boxa); }
};
struct PixaDeleter {
  void operator()(PIXA* pixa) const { pixaDestroy(&pixa); }
};
struct ClasserDeleter {
  void operator()(JBCLASSER* classer) const { jbClasserDestroy(&classer); }
};

using PixPtr = std::unique_ptr<PIX, PixDeleter>;
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;
using PixaPtr = std::unique_ptr<PIXA, PixaDeleter>;
using ClasserPtr = std::unique_ptr<JBCLASSER, ClasserDeleter>;

// Sets in `bitmap` the black pixels of a 1 bpp leptonica image placed with its top-left corner at
// (x, y); the image must lie within the bitmap.
void DrawPix(BilevelBitmap& bitmap, PIX* pix, std::int32_t x, std::int32_t y);

}  // namespace pagefold::jbig2
