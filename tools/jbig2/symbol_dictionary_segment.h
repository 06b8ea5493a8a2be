#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/generic_region_coder.h"

namespace pagefold::jbig2 {

struct SymbolDictionary {
  std::vector<std::uint8_t> data;
  // The exported symbol ID of each input bitmap: the dictionary stores symbols by height class.
  std::vector<std::uint32_t> idOf;
  // How the bitmaps are coded; refinement dictionaries leave it at its default.
  GenericCoding coding;
};

// How far the dictionary's coding is searched: the quick search tries the four templates, the
// thorough one also adaptive pixels further left, which pay a little on exactly coded scans.
enum class DictionarySearch { Quick, Thorough };

// Data of a symbol dictionary segment (T.88 7.4.3) exporting every bitmap: arithmetic coding,
// no refinement, height classes in rising height and widths rising within a class, each bitmap
// generic-coded (6.5.8.1) with whichever of a few templates and adaptive pixels codes the
// dictionary smallest.
SymbolDictionary SymbolDictionaryData(const std::vector<BilevelBitmap>& symbols,
                                      DictionarySearch search = DictionarySearch::Quick);
// The same with the bitmaps coded as `coding` says: symbols much like a set already searched,
// such as the same glyphs padded, come out best with its choice.
SymbolDictionary SymbolDictionaryData(const std::vector<BilevelBitmap>& symbols,
                                      const GenericCoding& coding);

// A new symbol coded as a refinement of another symbol: `reference` is an input symbol's ID, or
// with `referenceIsNew` the index in the list of a new symbol, and that symbol's top-left pixel
// lies at (dx, dy) of `bitmap`. New symbols must not refine from one another in a circle.
struct DerivedSymbol {
  const BilevelBitmap* bitmap = nullptr;
  std::uint32_t reference = 0;
  const BilevelBitmap* referenceBitmap = nullptr;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  bool referenceIsNew = false;
};

// Data of a symbol dictionary segment that takes `inputCount` symbols from the dictionaries it
// refers to and exports only its new ones, each refined from one input symbol or from a new symbol
// coded before it (SDREFAGG 1 with one instance per symbol, 6.5.8.2.2), with whichever refinement
// template codes smaller. A symbol close to another costs far less so than coded on its own.
// `idOf` numbers the new symbols from 0.
SymbolDictionary DerivedSymbolDictionaryData(std::uint32_t inputCount,
                                             const std::vector<DerivedSymbol>& symbols);

}  // namespace pagefold::jbig2
