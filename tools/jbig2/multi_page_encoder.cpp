#include "jbig2/multi_page_encoder.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "jbig2/baseline_padding.h"
#include "jbig2/exact_instances.h"
#include "jbig2/file_assembler.h"
#include "jbig2/glyph_matcher.h"
#include "jbig2/lossless_symbols.h"
#include "jbig2/page_components.h"
#include "jbig2/segments.h"
#include "jbig2/symbol_classifier.h"
#include "jbig2/symbol_dictionary_segment.h"
#include "jbig2/text_region_segment.h"

namespace pagefold::jbig2 {
namespace {

// Largest difference in width or height between symbols of two pages that may be one symbol.
constexpr int kSizeSlack = 2;
// Baseline padding looks at the instances of all pages at once, the pages stacked one under
// another with this many rows between them so that no line reaches into the next page.
constexpr std::int32_t kPageGap = 1024;

// Each page exactly, on its own: refinements are coded against a page's own symbols.
std::vector<std::uint8_t> EncodeExactPages(const std::vector<BilevelBitmap>& pages,
                                           double threshold) {
  FileAssembler file(static_cast<std::uint32_t>(pages.size()));
  for (const BilevelBitmap& page : pages) {
    file.BeginPage(page, true);
    AddExactPage(file, CodePageExactly(page, threshold));
    file.EndPage();
  }
  return file.Finish();
}

// The symbols of all pages, those that pass the same-glyph test against one another made one.
struct SharedSymbols {
  std::vector<BilevelBitmap> bitmaps;
  std::vector<int> pagesUsing;
  // Per page: its instances, `symbol` indexing `bitmaps`.
  std::vector<std::vector<SymbolInstance>> instances;
};

// The first of the earlier symbols in `bySize` of nearly the shape's size that the shape passes
// against, and where the shape lies on it.
std::optional<std::pair<std::uint32_t, Alignment>> FindSameGlyph(
    const GlyphShape& shape, const std::vector<GlyphShape>& shapes,
    const std::map<std::pair<int, int>, std::vector<std::uint32_t>>& bySize) {
  // Sizes nearest the shape's own first (0, -1, 1, -2, 2, ...), which most copies have.
  const auto offset = [](int step) { return (step + 1) / 2 * (step % 2 == 1 ? -1 : 1); };
  for (int h = 0; h <= 2 * kSizeSlack; ++h) {
    for (int w = 0; w <= 2 * kSizeSlack; ++w) {
      const int dh = offset(h);
      const int dw = offset(w);
      const auto bucket = bySize.find({shape.Width() + dw, shape.Height() + dh});
      if (bucket == bySize.end()) {
        continue;
      }
      for (const std::uint32_t candidate : bucket->second) {
        const GlyphComparison comparison = CompareGlyphs(shapes[candidate], shape);
        if (comparison.sameGlyph) {
          return std::pair{candidate, comparison.alignment};
        }
      }
    }
  }
  return std::nullopt;
}

// Each page's classes were drawn from that page alone; a class whose bitmap passes against the
// bitmap of an earlier page's symbol is drawn with that symbol, so that it is coded once.
SharedSymbols ShareSymbols(const std::vector<SymbolPage>& pages) {
  SharedSymbols shared;
  std::vector<GlyphShape> shapes;
  // The symbols of the pages done, by width and height.
  std::map<std::pair<int, int>, std::vector<std::uint32_t>> bySize;
  shared.instances.resize(pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const SymbolPage& page = pages[p];
    struct Mapping {
      std::uint32_t symbol = 0;
      Alignment alignment;
    };
    std::vector<Mapping> mapping(page.symbols.size());
    const std::size_t earlier = shapes.size();
    for (std::size_t s = 0; s < page.symbols.size(); ++s) {
      GlyphShape shape = GlyphShapeOf(page.symbols[s]);
      if (const auto same = FindSameGlyph(shape, shapes, bySize)) {
        mapping[s] = {same->first, same->second};
        continue;
      }
      mapping[s] = {static_cast<std::uint32_t>(shapes.size()), {}};
      shapes.push_back(std::move(shape));
      shared.bitmaps.push_back(page.symbols[s]);
      shared.pagesUsing.push_back(0);
    }
    for (std::size_t added = earlier; added < shapes.size(); ++added) {
      bySize[{shapes[added].Width(), shapes[added].Height()}].push_back(
          static_cast<std::uint32_t>(added));
    }
    std::vector<bool> counted(shared.bitmaps.size(), false);
    for (const SymbolInstance& instance : page.instances) {
      const Mapping& to = mapping[instance.symbol];
      shared.instances[p].push_back({to.symbol, instance.x - to.alignment.dx,
                                     instance.y - to.alignment.dy, instance.component});
      if (!counted[to.symbol]) {
        counted[to.symbol] = true;
        ++shared.pagesUsing[to.symbol];
      }
    }
  }
  return shared;
}

// All pages' instances on one tall page, each page below the one before it.
SymbolPage StackedPages(const SharedSymbols& shared, const std::vector<BilevelBitmap>& pages) {
  SymbolPage stacked;
  stacked.symbols = shared.bitmaps;
  std::int32_t top = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const SymbolInstance& instance : shared.instances[p]) {
      stacked.instances.push_back({instance.symbol, instance.x, instance.y + top});
    }
    top += pages[p].Height() + kPageGap;
  }
  return stacked;
}

struct PageSegments {
  std::vector<std::uint8_t> dictionary;  // empty when the page draws shared symbols only
  std::vector<std::uint8_t> textRegion;  // empty for a page without symbols
};

struct CodedPages {
  std::vector<std::uint8_t> sharedDictionary;  // empty when no symbol is on two pages
  std::vector<PageSegments> pages;

  std::size_t Size() const {
    std::size_t size = sharedDictionary.size();
    for (const PageSegments& page : pages) {
      size += page.dictionary.size() + page.textRegion.size();
    }
    return size;
  }
};

// The text region of a page, refined to the page's exact pixels where a few refinements do that
// within the allowance of the page's own symbol cost.
std::vector<std::uint8_t> PageTextRegion(const BilevelBitmap& page, const SymbolPage& classified,
                                         const std::vector<PageBox>& componentBoxes,
                                         const std::vector<BilevelBitmap>& symbols,
                                         const std::vector<SymbolInstance>& instances,
                                         const std::vector<SymbolInstance>& placed,
                                         const std::vector<const BilevelBitmap*>& byId,
                                         std::size_t dictionarySize) {
  const auto width = static_cast<std::uint32_t>(page.Width());
  const auto height = static_cast<std::uint32_t>(page.Height());
  std::vector<std::uint8_t> lossy = TextRegionData(width, height, placed, byId);
  const auto exact = ExactInstances(page, symbols, instances, componentBoxes, classified.leftovers,
                                    instances.size() / kInstancesPerRefinement);
  if (!exact) {
    return lossy;
  }
  const std::vector<Refinement> refinements = RefinementsOf(*exact);
  if (refinements.empty()) {
    return lossy;
  }
  std::vector<std::uint8_t> refined =
      RefinedTextRegionData(width, height, placed, byId, refinements);
  const double lossyCost = static_cast<double>(lossy.size() + dictionarySize);
  return static_cast<double>(refined.size() + dictionarySize) <= kExactnessAllowance * lossyCost
             ? refined
             : lossy;
}

CodedPages CodePages(const SharedSymbols& shared, const std::vector<BilevelBitmap>& symbols,
                     const std::vector<BilevelBitmap>& pages,
                     const std::vector<SymbolPage>& classified,
                     const std::vector<std::vector<PageBox>>& componentBoxes) {
  CodedPages coded;
  // A text region's symbol IDs run through the shared dictionary's symbols, then the page's.
  std::vector<BilevelBitmap> sharedBitmaps;
  std::vector<std::uint32_t> sharedIndex(symbols.size(), 0);
  for (std::size_t s = 0; s < symbols.size(); ++s) {
    if (shared.pagesUsing[s] > 1) {
      sharedIndex[s] = static_cast<std::uint32_t>(sharedBitmaps.size());
      sharedBitmaps.push_back(symbols[s]);
    }
  }
  std::vector<const BilevelBitmap*> sharedById(sharedBitmaps.size());
  std::vector<std::uint32_t> sharedId(symbols.size(), 0);
  if (!sharedBitmaps.empty()) {
    SymbolDictionary dictionary = SymbolDictionaryData(sharedBitmaps);
    for (std::size_t s = 0; s < symbols.size(); ++s) {
      if (shared.pagesUsing[s] > 1) {
        sharedId[s] = dictionary.idOf[sharedIndex[s]];
        sharedById[sharedId[s]] = &symbols[s];
      }
    }
    coded.sharedDictionary = std::move(dictionary.data);
  }
  const auto sharedCount = static_cast<std::uint32_t>(sharedBitmaps.size());

  for (std::size_t p = 0; p < pages.size(); ++p) {
    PageSegments& page = coded.pages.emplace_back();
    const std::vector<SymbolInstance>& instances = shared.instances[p];
    if (instances.empty()) {
      continue;
    }
    std::vector<BilevelBitmap> ownBitmaps;
    std::vector<std::optional<std::uint32_t>> ownIndex(symbols.size());
    for (const SymbolInstance& instance : instances) {
      if (shared.pagesUsing[instance.symbol] == 1 && !ownIndex[instance.symbol]) {
        ownIndex[instance.symbol] = static_cast<std::uint32_t>(ownBitmaps.size());
        ownBitmaps.push_back(symbols[instance.symbol]);
      }
    }
    // With a single symbol in all the IDs would take zero bits, which not every reader copes
    // with; an unused second symbol avoids that case.
    if (sharedCount + ownBitmaps.size() == 1) {
      BilevelBitmap dot(1, 1);
      dot.SetBlack(0, 0, true);
      ownBitmaps.push_back(std::move(dot));
    }
    std::vector<const BilevelBitmap*> byId = sharedById;
    std::vector<std::uint32_t> ownId;
    if (!ownBitmaps.empty()) {
      SymbolDictionary dictionary = SymbolDictionaryData(ownBitmaps);
      byId.resize(sharedCount + ownBitmaps.size());
      for (std::size_t i = 0; i < ownBitmaps.size(); ++i) {
        byId[sharedCount + dictionary.idOf[i]] = &ownBitmaps[i];
      }
      ownId = std::move(dictionary.idOf);
      page.dictionary = std::move(dictionary.data);
    }
    std::vector<SymbolInstance> placed = instances;
    for (SymbolInstance& instance : placed) {
      const std::uint32_t symbol = instance.symbol;
      instance.symbol =
          ownIndex[symbol] ? sharedCount + ownId[*ownIndex[symbol]] : sharedId[symbol];
    }
    page.textRegion = PageTextRegion(pages[p], classified[p], componentBoxes[p], symbols, instances,
                                     placed, byId, page.dictionary.size());
  }
  return coded;
}

std::vector<std::uint8_t> EncodeSymbolPages(const std::vector<BilevelBitmap>& pages,
                                            double threshold) {
  std::vector<SymbolPage> classified;
  std::vector<std::vector<PageBox>> componentBoxes;
  classified.reserve(pages.size());
  componentBoxes.reserve(pages.size());
  for (const BilevelBitmap& page : pages) {
    PageComponents components = FindPageComponents(page);
    componentBoxes.push_back(ComponentBoxes(components));
    classified.push_back(ClassifySymbols(std::move(components), threshold));
  }
  const SharedSymbols shared = ShareSymbols(classified);
  // As on a single page, padding symbols down to the descender line is coded beside the plain
  // symbols and the smaller kept; one padding serves all pages, since the symbols are shared.
  CodedPages coded = CodePages(shared, shared.bitmaps, pages, classified, componentBoxes);
  if (const auto padded = SymbolsPaddedToDescenderLine(StackedPages(shared, pages))) {
    CodedPages paddedPages = CodePages(shared, *padded, pages, classified, componentBoxes);
    if (paddedPages.Size() < coded.Size()) {
      coded = std::move(paddedPages);
    }
  }

  FileAssembler file(static_cast<std::uint32_t>(pages.size()));
  std::vector<std::uint32_t> dictionaries;
  if (!coded.sharedDictionary.empty()) {
    dictionaries.push_back(
        file.Add(SegmentType::SymbolDictionary, std::move(coded.sharedDictionary), {}, true));
  }
  for (std::size_t p = 0; p < pages.size(); ++p) {
    PageSegments& page = coded.pages[p];
    file.BeginPage(pages[p], false);
    if (!page.textRegion.empty()) {
      std::vector<std::uint32_t> referred = dictionaries;
      // The shared dictionary, referred to first, stays needed while a later page may draw from
      // it.
      const std::uint8_t stillNeeded = !dictionaries.empty() && p + 1 < pages.size() ? 1 : 0;
      if (!page.dictionary.empty()) {
        referred.push_back(
            file.Add(SegmentType::SymbolDictionary, std::move(page.dictionary), {}, true));
      }
      file.Add(SegmentType::ImmediateTextRegion, std::move(page.textRegion), std::move(referred),
               false, stillNeeded);
    }
    for (const Leftover& leftover : classified[p].leftovers) {
      file.Add(SegmentType::ImmediateGenericRegion, LeftoverRegionData(leftover));
    }
    file.EndPage();
  }
  return file.Finish();
}

}  // namespace

std::vector<std::uint8_t> EncodeJbig2Pages(const std::vector<BilevelBitmap>& pages,
                                           const EncoderOptions& options) {
  if (pages.empty()) {
    throw std::invalid_argument("a JBIG2 file needs at least one page");
  }
  if (pages.size() == 1) {
    return EncodeJbig2File(pages.front(), options);
  }
  return options.symbolMode && !options.lossless ? EncodeSymbolPages(pages, options.threshold)
                                                 : EncodeExactPages(pages, options.threshold);
}

}  // namespace pagefold::jbig2
