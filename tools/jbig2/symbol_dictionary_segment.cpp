#include "jbig2/symbol_dictionary_segment.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <span>
#include <tuple>

#include "jbig2/byte_writer.h"
#include "jbig2/generic_region_coder.h"
#include "jbig2/integer_encoder.h"
#include "jbig2/refinement_region_coder.h"

namespace pagefold::jbig2 {

namespace {

struct CodedSymbols {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> idOf;
};

CodedSymbols CodeSymbols(const std::vector<BilevelBitmap>& symbols,
                         const std::vector<std::uint32_t>& order, const GenericCoding& coding) {
  const auto count = static_cast<std::uint32_t>(symbols.size());
  CodedSymbols dictionary;
  dictionary.idOf.resize(symbols.size());
  MqEncoder coder;
  GenericRegionCoder bitmapCoder(coding);
  IntegerEncoder heightDelta;  // IADH
  IntegerEncoder widthDelta;   // IADW
  IntegerEncoder exportRun;    // IAEX
  // 6.5.5: each height class codes its height difference, then per symbol its width
  // difference and bitmap, and ends with an out-of-band width difference.
  std::int32_t classHeight = 0;
  for (std::size_t first = 0; first < order.size();) {
    const std::int32_t height = symbols[order[first]].Height();
    heightDelta.Encode(coder, height - classHeight);
    classHeight = height;
    std::int32_t width = 0;
    std::size_t next = first;
    for (; next < order.size() && symbols[order[next]].Height() == height; ++next) {
      const BilevelBitmap& symbol = symbols[order[next]];
      widthDelta.Encode(coder, symbol.Width() - width);
      width = symbol.Width();
      bitmapCoder.Encode(coder, symbol);
      dictionary.idOf[order[next]] = static_cast<std::uint32_t>(next);
    }
    widthDelta.EncodeOob(coder);
    first = next;
  }
  // 6.5.10: export flags as alternating run lengths, starting with "not exported": none of
  // those, then all symbols exported.
  exportRun.Encode(coder, 0);
  exportRun.Encode(coder, static_cast<std::int32_t>(count));
  dictionary.bytes = coder.Finish();
  return dictionary;
}

// Small bitmaps with few pixels to learn from sometimes code smaller with a smaller template, and
// scanned glyphs with its adaptive pixel further left. No typical prediction here, so any place
// will do. A quick search tries the first four.
const GenericCoding kSymbolCodings[] = {
    {0, kNominalAdaptivePixels, false},     {1, {3, -1, 0, 0, 0, 0, 0, 0}, false},
    {2, {2, -1, 0, 0, 0, 0, 0, 0}, false},  {3, {2, -1, 0, 0, 0, 0, 0, 0}, false},
    {1, {-3, -1, 0, 0, 0, 0, 0, 0}, false}, {2, {-3, -1, 0, 0, 0, 0, 0, 0}, false},
};
constexpr std::size_t kQuickSymbolCodings = 4;

// Height classes in rising height, widths rising within a class.
template <typename HeightOf, typename WidthOf>
std::vector<std::uint32_t> DictionaryOrder(std::size_t count, HeightOf heightOf, WidthOf widthOf) {
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (heightOf(a) != heightOf(b)) {
      return heightOf(a) < heightOf(b);
    }
    return widthOf(a) < widthOf(b);
  });
  return order;
}

// Height classes in rising height as far as the references allow: a new symbol comes after the
// new symbol it refines from, so a height may come back in a later class (the height difference
// is signed). Within a class, rising widths.
std::vector<std::uint32_t> DerivedOrder(const std::vector<DerivedSymbol>& symbols) {
  std::vector<std::vector<std::uint32_t>> dependents(symbols.size());
  using Key = std::tuple<std::int32_t, std::int32_t, std::uint32_t>;
  const auto keyOf = [&](std::uint32_t i) {
    return Key{symbols[i].bitmap->Height(), symbols[i].bitmap->Width(), i};
  };
  std::set<Key> ready;
  for (std::uint32_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i].referenceIsNew) {
      dependents[symbols[i].reference].push_back(i);
    } else {
      ready.insert(keyOf(i));
    }
  }
  std::vector<std::uint32_t> order;
  order.reserve(symbols.size());
  std::int32_t classHeight = -1;
  while (!ready.empty()) {
    // Staying in the current height class saves a class; otherwise the lowest ready height.
    auto next = ready.lower_bound(Key{classHeight, 0, 0});
    if (next == ready.end() || std::get<0>(*next) != classHeight) {
      next = ready.begin();
    }
    const std::uint32_t symbol = std::get<2>(*next);
    classHeight = std::get<0>(*next);
    ready.erase(next);
    order.push_back(symbol);
    for (std::uint32_t dependent : dependents[symbol]) {
      ready.insert(keyOf(dependent));
    }
  }
  return order;
}

CodedSymbols CodeDerivedSymbols(std::uint32_t inputCount, const std::vector<DerivedSymbol>& symbols,
                                const std::vector<std::uint32_t>& order, int refinementTemplate) {
  const auto count = static_cast<std::uint32_t>(symbols.size());
  CodedSymbols dictionary;
  dictionary.idOf.resize(symbols.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    dictionary.idOf[order[i]] = static_cast<std::uint32_t>(i);
  }
  MqEncoder coder;
  IntegerEncoder heightDelta;    // IADH
  IntegerEncoder widthDelta;     // IADW
  IntegerEncoder instanceCount;  // IAAI
  IntegerEncoder referenceDx;    // IARDX
  IntegerEncoder referenceDy;    // IARDY
  IntegerEncoder exportRun;      // IAEX
  // A reference's ID counts the inputs, then the new symbols decoded so far.
  SymbolIdEncoder referenceId(SymbolCodeLength(inputCount + count));
  RefinementRegionCoder bitmapCoder(refinementTemplate);
  std::int32_t classHeight = 0;
  for (std::size_t first = 0; first < order.size();) {
    const std::int32_t height = symbols[order[first]].bitmap->Height();
    heightDelta.Encode(coder, height - classHeight);
    classHeight = height;
    std::int32_t width = 0;
    std::size_t next = first;
    for (; next < order.size() && symbols[order[next]].bitmap->Height() == height; ++next) {
      const DerivedSymbol& symbol = symbols[order[next]];
      widthDelta.Encode(coder, symbol.bitmap->Width() - width);
      width = symbol.bitmap->Width();
      instanceCount.Encode(coder, 1);
      referenceId.Encode(coder, symbol.referenceIsNew
                                    ? inputCount + dictionary.idOf[symbol.reference]
                                    : symbol.reference);
      referenceDx.Encode(coder, symbol.dx);
      referenceDy.Encode(coder, symbol.dy);
      bitmapCoder.Encode(coder, *symbol.bitmap, *symbol.referenceBitmap, symbol.dx, symbol.dy);
    }
    widthDelta.EncodeOob(coder);
    first = next;
  }
  // The inputs are not exported again; every new symbol is.
  exportRun.Encode(coder, static_cast<std::int32_t>(inputCount));
  exportRun.Encode(coder, static_cast<std::int32_t>(count));
  dictionary.bytes = coder.Finish();
  return dictionary;
}

}  // namespace

SymbolDictionary DerivedSymbolDictionaryData(std::uint32_t inputCount,
                                             const std::vector<DerivedSymbol>& symbols) {
  const auto count = static_cast<std::uint32_t>(symbols.size());
  const std::vector<std::uint32_t> order = DerivedOrder(symbols);
  int bestTemplate = 0;
  CodedSymbols best = CodeDerivedSymbols(inputCount, symbols, order, 0);
  if (CodedSymbols coded = CodeDerivedSymbols(inputCount, symbols, order, 1);
      coded.bytes.size() < best.bytes.size()) {
    best = std::move(coded);
    bestTemplate = 1;
  }

  ByteWriter out;
  // Flags (7.4.3.1.1): SDHUFF 0, SDREFAGG 1, SDTEMPLATE 2 (no bitmap uses it), SDRTEMPLATE in bit
  // 12, contexts neither used nor retained.
  constexpr int kUnusedTemplate = 2;
  out.U16(static_cast<std::uint16_t>(0x2 | (kUnusedTemplate << 10) | (bestTemplate << 12)));
  out.S8(2);  // its one adaptive pixel at the nominal place
  out.S8(-1);
  if (bestTemplate == 0) {
    for (signed char offset : kNominalRefinementAdaptivePixels) {
      out.S8(offset);
    }
  }
  out.U32(count);  // SDNUMEXSYMS
  out.U32(count);  // SDNUMNEWSYMS
  out.Bytes(best.bytes);
  return {out.Take(), std::move(best.idOf), {}};
}

namespace {

// The dictionary coded with whichever of `candidates` codes it smallest.
SymbolDictionary SmallestDictionary(const std::vector<BilevelBitmap>& symbols,
                                    std::span<const GenericCoding> candidates) {
  const auto count = static_cast<std::uint32_t>(symbols.size());
  const std::vector<std::uint32_t> order = DictionaryOrder(
      symbols.size(), [&](std::uint32_t i) { return symbols[i].Height(); },
      [&](std::uint32_t i) { return symbols[i].Width(); });
  const GenericCoding* bestCoding = &candidates[0];
  CodedSymbols best = CodeSymbols(symbols, order, *bestCoding);
  for (const GenericCoding& coding : candidates.subspan(1)) {
    CodedSymbols coded = CodeSymbols(symbols, order, coding);
    if (coded.bytes.size() < best.bytes.size()) {
      best = std::move(coded);
      bestCoding = &coding;
    }
  }

  ByteWriter out;
  // Flags (7.4.3.1.1): SDHUFF 0, SDREFAGG 0, SDTEMPLATE in bits 10-11, contexts neither used nor
  // retained.
  out.U16(static_cast<std::uint16_t>(bestCoding->templateNumber << 10));
  const std::size_t adaptiveBytes = bestCoding->templateNumber == 0 ? 8 : 2;
  for (std::size_t i = 0; i < adaptiveBytes; ++i) {
    out.S8(bestCoding->adaptive[i]);
  }
  out.U32(count);  // SDNUMEXSYMS
  out.U32(count);  // SDNUMNEWSYMS
  out.Bytes(best.bytes);
  return {out.Take(), std::move(best.idOf), *bestCoding};
}

}  // namespace

SymbolDictionary SymbolDictionaryData(const std::vector<BilevelBitmap>& symbols,
                                      DictionarySearch search) {
  return SmallestDictionary(symbols, search == DictionarySearch::Quick
                                         ? std::span(kSymbolCodings).first(kQuickSymbolCodings)
                                         : std::span(kSymbolCodings));
}

SymbolDictionary SymbolDictionaryData(const std::vector<BilevelBitmap>& symbols,
                                      const GenericCoding& coding) {
  return SmallestDictionary(symbols, std::span(&coding, 1));
}

}  // namespace pagefold::jbig2
