#include "jbig2/symbol_dictionary_segment.h"

#include <algorithm>
#include <numeric>

#include "jbig2/byte_writer.h"
#include "jbig2/generic_region_coder.h"
#include "jbig2/integer_encoder.h"

namespace pagefold::jbig2 {

SymbolDictionary SymbolDictionaryData(const std::vector<BilevelBitmap>& symbols) {
  const auto count = static_cast<std::uint32_t>(symbols.size());
  std::vector<std::uint32_t> order(symbols.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (symbols[a].Height() != symbols[b].Height()) {
      return symbols[a].Height() < symbols[b].Height();
    }
    return symbols[a].Width() < symbols[b].Width();
  });

  SymbolDictionary dictionary;
  dictionary.idOf.resize(symbols.size());
  MqEncoder coder;
  GenericRegionCoder bitmapCoder;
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

  ByteWriter out;
  // Flags (7.4.3.1.1): SDHUFF 0, SDREFAGG 0, SDTEMPLATE 0, contexts neither used nor retained.
  out.U16(0);
  for (signed char offset : kNominalAdaptivePixels) {
    out.S8(offset);
  }
  out.U32(count);  // SDNUMEXSYMS
  out.U32(count);  // SDNUMNEWSYMS
  out.Bytes(coder.Finish());
  dictionary.data = out.Take();
  return dictionary;
}

}  // namespace pagefold::jbig2
