#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {

// The segments of a page coded losslessly with symbols: a symbol dictionary, maybe a second one
// of symbols refined from the first one's or from its own earlier ones (among them exact shapes
// that later shapes refine from), a text region that places the symbols of both and refines every
// instance that differs from its symbol (or none of these when the page has no small shapes), and
// generic regions for everything else.
struct LosslessSymbolSegments {
  std::vector<std::uint8_t> dictionary;
  std::vector<std::uint8_t> derivedDictionary;
  std::vector<std::uint8_t> textRegion;
  std::vector<std::vector<std::uint8_t>> genericRegions;

  std::size_t Size() const;
};

// Nullopt when the pieces would not draw the page exactly; the caller then codes it generically.
std::optional<LosslessSymbolSegments> CodeLosslessSymbols(const BilevelBitmap& page,
                                                          double threshold);

// A page coded exactly in the smaller of two ways: lossless symbols, or one generic region of
// the whole page (`wholePage`), which a page without symbols keeps rather than no region at all.
struct ExactPage {
  std::optional<LosslessSymbolSegments> symbols;
  std::vector<std::uint8_t> wholePage;
};
ExactPage CodePageExactly(const BilevelBitmap& page, double threshold);

// Adds the segments of `page` to the page that `file` is assembling.
template <typename Assembler>
void AddExactPage(Assembler& file, ExactPage page) {
  if (!page.symbols) {
    file.Add(SegmentType::ImmediateLosslessGenericRegion, std::move(page.wholePage));
    return;
  }
  std::vector<std::uint32_t> dictionaries{
      file.Add(SegmentType::SymbolDictionary, std::move(page.symbols->dictionary), {}, true)};
  if (!page.symbols->derivedDictionary.empty()) {
    dictionaries.push_back(file.Add(SegmentType::SymbolDictionary,
                                    std::move(page.symbols->derivedDictionary), dictionaries,
                                    true));
  }
  file.Add(SegmentType::ImmediateTextRegion, std::move(page.symbols->textRegion),
           std::move(dictionaries));
  for (std::vector<std::uint8_t>& region : page.symbols->genericRegions) {
    file.Add(SegmentType::ImmediateGenericRegion, std::move(region));
  }
}

}  // namespace pagefold::jbig2
