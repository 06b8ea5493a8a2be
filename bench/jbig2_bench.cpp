// Where the encoder's time goes on 300 dpi text pages: reading, component extraction,
// classification and coding, lossy and lossless. Pages per second are the items per second.
#include <benchmark/benchmark.h>

#include <string>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/page_components.h"
#include "jbig2/symbol_classifier.h"

namespace {

using pagefold::BilevelBitmap;

// The same value feeds ClassifySymbols and the second field of the encoder options, so the staged
// figures and the full encodes use one threshold.
constexpr double kDefaultThreshold = 0.4005;

// Scanned 300 dpi pages of the public corpus.
const char* const kPages[] = {"tesseract-test/8087_054.3B.tif", "tesseract-test/8071_093.3B.tif",
                              "tesseract-test/trainingtimes.tif"};

std::string PagePath(int index) {
  // PAGEFOLD_CORPUS_DIR has to be defined when the bench is compiled.
  return std::string(PAGEFOLD_CORPUS_DIR) + "/" + kPages[index];
}

BilevelBitmap LoadPage(int index) {
  auto image = pagefold::DecodeImage(PagePath(index), 0);
  // If decoding fails, the benchmark gets an empty BilevelBitmap instead of stopping.
  return image ? pagefold::ThresholdToBilevel(image->bitmap, 128) : BilevelBitmap();
}

void BM_ReadAndThreshold(benchmark::State& state) {
  for (auto _ : state) {
    // Decoding and thresholding both run on every pass.
    benchmark::DoNotOptimize(LoadPage(static_cast<int>(state.range(0))));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FindComponents(benchmark::State& state) {
  // The page is loaded once, outside the timing, as in each benchmark below.
  const BilevelBitmap page = LoadPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(pagefold::jbig2::FindPageComponents(page));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ComponentsAndClassification(benchmark::State& state) {
  const BilevelBitmap page = LoadPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Components are found again on every pass, so subtracting BM_FindComponents gives the
    // classification's own share.
    benchmark::DoNotOptimize(pagefold::jbig2::ClassifySymbols(
        pagefold::jbig2::FindPageComponents(page), kDefaultThreshold));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SymbolModeEncode(benchmark::State& state) {
  const BilevelBitmap page = LoadPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The first field is true and the threshold is second; the lossless variant below adds a third
    // field set to true, and the generic one passes all defaults.
    benchmark::DoNotOptimize(pagefold::jbig2::EncodeJbig2File(page, {true, kDefaultThreshold}));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LosslessSymbolModeEncode(benchmark::State& state) {
  const BilevelBitmap page = LoadPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        pagefold::jbig2::EncodeJbig2File(page, {true, kDefaultThreshold, true}));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GenericModeEncode(benchmark::State& state) {
  const BilevelBitmap page = LoadPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(pagefold::jbig2::EncodeJbig2File(page, {}));
  }
  state.SetItemsProcessed(state.iterations());
}

// DenseRange(0, 2) covers exactly the three entries of kPages.
BENCHMARK(BM_ReadAndThreshold)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindComponents)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentsAndClassification)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolModeEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LosslessSymbolModeEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenericModeEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
