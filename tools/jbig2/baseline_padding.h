#pragma once

#include <optional>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/symbol_classifier.h"

namespace pagefold::jbig2 {

// The text region places a symbol by its bottom row, so letters that sit on one baseline share a
// row while descenders, hyphens and quote marks each start strips of their own, and the gaps
// between the letters of a strip grow by the ones that went elsewhere. Blank rows added under a
// symbol move its bottom without changing what it draws: each symbol gets as many as bring its
// bottom to the descender line of the text it stands in, so a line of text codes as one strip.
// Returns the symbols so padded; the instances keep their top-left corners. Nothing for pages
// without descending letters, whose symbols stay as they are.
std::optional<std::vector<BilevelBitmap>> SymbolsPaddedToDescenderLine(const SymbolPage& page);

}  // namespace pagefold::jbig2
