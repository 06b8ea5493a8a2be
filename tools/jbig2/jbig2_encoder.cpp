#include "jbig2/jbig2_encoder.h"

#include "jbig2/baseline_padding.h"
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

SymbolSegments CodeSymbols(const BilevelBitmap& page, const std::vector<BilevelBitmap>& symbols,
                           std::vector<SymbolInstance> instances) {
  SymbolDictionary dictionary = SymbolDictionaryData(symbols);
  std::vector<const BilevelBitmap*> byId(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    byId[dictionary.idOf[i]] = &symbols[i];
  }
  for (SymbolInstance& instance : instances) {
    instance.symbol = dictionary.idOf[instance.symbol];
  }
  return {std::move(dictionary.data),
          TextRegionData(static_cast<std::uint32_t>(page.Width()),
                         static_cast<std::uint32_t>(page.Height()), instances, byId)};
}

std::vector<std::uint8_t> EncodeSymbols(const BilevelBitmap& page, double threshold) {
  SymbolPage classified = ClassifySymbols(FindPageComponents(page), threshold);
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
    SymbolSegments coded = CodeSymbols(page, classified.symbols, classified.instances);
    if (const auto paddedSymbols = SymbolsPaddedToDescenderLine(classified)) {
      SymbolSegments padded = CodeSymbols(page, *paddedSymbols, classified.instances);
      if (padded.Size() < coded.Size()) {
        coded = std::move(padded);
      }
    }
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
