#pragma once

#include <string>

#include "engine/conversion_options.h"
#include "engine/page_geometry.h"
#include "image/bitmap.h"
#include "pdf/pdf_library.h"

namespace pagefold {

// A grey or colour page as it was read: its pixels (widened to RGB), resolution and class.
struct LayeredSource {
  const RgbBitmap& pixels;
  Resolution resolution;
  bool grey = false;
};

// The programs and work files that encoding a layered page uses.
struct LayerTools {
  std::string encoderPath;  // the JBIG2 encoder
  std::string workBase;     // work files are this path with suffixes; removed when done
};

// Places a document page as layers on the open page: the background without the text (JPEG 2000
// or JPEG at the page's factor or quality, reduced), then the text as JBIG2 masks, one per ink,
// each painted in its ink's colour (below 200 dpi the masks have twice the page's resolution).
// False, with nothing placed, when the page holds too little text to gain from it (a
// photograph); it is then encoded as any grey or colour page. Raises Error as the plain encoders
// do.
bool PlaceMrcPage(const PdfEntryPoints& pdf, PdfHandle* p, const LayeredSource& source,
                  const PageGeometry& geometry, const ConversionOptions& options,
                  const LayerTools& tools);

}  // namespace pagefold
