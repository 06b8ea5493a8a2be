#include "jbig2/jbig2_encoder.h"

#include <optional>
#include <span>

#include "jbig2/baseline_padding.h"
#include "jbig2/exact_instances.h"
#include "jbig2/file_assembler.h"
#include "jbig2/lossless_symbols.h"
#include "jbig2/page_components.h"
#include "jbig2/segments.h"
#include "jbig2/symbol_classifier.h"
#include "jbig2/symbol_dictionary_segment.h"
#include "jbig2/text_region_segment.h"

namespace pagefold::jbig2 {
namespace {

std::vector<std::uint8_t> EncodeExactly(const BilevelBitmap& page, double threshold) {
  FileAssembler file(1);
  file.BeginPage(page, true);
  AddExactPage(file, CodePageExactly(page, threshold));
  file.EndPage();
  return file.Finish();
}

struct SymbolSegments {
  std::vector<std::uint8_t> dictionary;
  std::vector<std::uint8_t> textRegion;

  std::size_t Size() const { return dictionary.size() + textRegion.size(); }
};

// The symbols' dictionary, and their instances by dictionary ID.
struct CodedDictionary {
  SymbolDictionary dictionary;
  std::vector<const BilevelBitmap*> byId;
  std::vector<SymbolInstance> instances;
};

CodedDictionary CodeDictionary(const std::vector<BilevelBitmap>& symbols,
                               std::vector<SymbolInstance> instances,
                               const std::optional<GenericCoding>& coding) {
  CodedDictionary coded{
      coding ? SymbolDictionaryData(symbols, *coding) : SymbolDictionaryData(symbols),
      std::vector<const BilevelBitmap*>(symbols.size()), std::move(instances)};
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    coded.byId[coded.dictionary.idOf[i]] = &symbols[i];
  }
  for (SymbolInstance& instance : coded.instances) {
    instance.symbol = coded.dictionary.idOf[instance.symbol];
  }
  return coded;
}

// The smallest coding of the classified page with `symbols`, and the smallest exact one where a
// few refinements make it exact.
struct SymbolCodings {
  std::optional<SymbolSegments> lossy;
  std::optional<SymbolSegments> exact;

  void Add(const BilevelBitmap& page, const std::vector<BilevelBitmap>& symbols,
           const SymbolPage& classified, const std::vector<PageBox>& componentBoxes) {
    // Later sets are the same glyphs padded, whose dictionary codes best as the first one's did.
    const CodedDictionary coded = CodeDictionary(symbols, classified.instances, dictionaryCoding_);
    dictionaryCoding_ = coded.dictionary.coding;
    const auto width = static_cast<std::uint32_t>(page.Width());
    const auto height = static_cast<std::uint32_t>(page.Height());
    Keep(lossy,
         {coded.dictionary.data, TextRegionData(width, height, coded.instances, coded.byId)});
    if (!exactWorthTrying_) {
      return;
    }
    const auto exactInstances =
        ExactInstances(page, symbols, classified.instances, componentBoxes, classified.leftovers,
                       classified.instances.size() / kInstancesPerRefinement);
    const std::vector<Refinement> refinements =
        exactInstances ? RefinementsOf(*exactInstances) : std::vector<Refinement>();
    if (!refinements.empty()) {
      Keep(exact, {coded.dictionary.data,
                   RefinedTextRegionData(width, height, coded.instances, coded.byId, refinements)});
    }
    // Padded symbols draw the same pixels in larger boxes: a page that is exact already, or that
    // refinements cannot make exact, is no different with them.
    exactWorthTrying_ = !refinements.empty();
  }

  SymbolSegments Chosen() && {
    return exact && exact->Size() <= kExactnessAllowance * static_cast<double>(lossy->Size())
               ? std::move(*exact)
               : std::move(*lossy);
  }

 private:
  bool exactWorthTrying_ = true;
  std::optional<GenericCoding> dictionaryCoding_;

  static void Keep(std::optional<SymbolSegments>& best, SymbolSegments candidate) {
    if (!best || candidate.Size() < best->Size()) {
      best = std::move(candidate);
    }
  }
};

std::vector<std::uint8_t> EncodeSymbols(const BilevelBitmap& page, double threshold) {
  PageComponents components = FindPageComponents(page);
  const std::vector<PageBox> componentBoxes = ComponentBoxes(components);
  SymbolPage classified = ClassifySymbols(std::move(components), threshold);
  FileAssembler file(1);
  file.BeginPage(page, false);
  if (!classified.symbols.empty()) {
    // With a single symbol the IDs would take zero bits, which not every reader copes with;
    // an unused second symbol avoids that case.
    if (classified.symbols.size() == 1) {
      BilevelBitmap dot(1, 1);
      dot.SetBlack(0, 0, true);
      classified.symbols.push_back(std::move(dot));
    }
    // Padding symbols down to the descender line pays on pages of text and costs on pages of
    // fragments; both are coded and the smaller kept.
    SymbolCodings codings;
    codings.Add(page, classified.symbols, classified, componentBoxes);
    if (const auto paddedSymbols = SymbolsPaddedToDescenderLine(classified)) {
      codings.Add(page, *paddedSymbols, classified, componentBoxes);
    }
    SymbolSegments coded = std::move(codings).Chosen();
    const std::uint32_t dictionaryNumber =
        file.Add(SegmentType::SymbolDictionary, std::move(coded.dictionary), {}, true);
    file.Add(SegmentType::ImmediateTextRegion, std::move(coded.textRegion), {dictionaryNumber});
  }
  for (const Leftover& leftover : classified.leftovers) {
    file.Add(SegmentType::ImmediateGenericRegion, LeftoverRegionData(leftover));
  }
  file.EndPage();
  return file.Finish();
}

}  // namespace

std::vector<std::uint8_t> EncodeJbig2File(const BilevelBitmap& page,
                                          const EncoderOptions& options) {
  return options.symbolMode && !options.lossless ? EncodeSymbols(page, options.threshold)
                                                 : EncodeExactly(page, options.threshold);
}

}  // namespace pagefold::jbig2
