// Probe, decode and write an A4 page at 300 dpi (2480 x 3508) through the imaging layer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "image/convert.h"
#include "image/image_probe.h"
#include "image/image_reader.h"
#include "image/image_writers.h"

namespace pagefold {
namespace {

constexpr std::int32_t kA4Width = 2480;
constexpr std::int32_t kA4Height = 3508;
constexpr Resolution k300Dpi{300, 300};

// Unlike the other benches, this one does not set XDG_DATA_HOME.
std::filesystem::path BenchFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "pagefold-image-bench";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Lines of word-like blocks, roughly the ink pattern of a typed page.
BilevelBitmap TextLikePage() {
  BilevelBitmap page(kA4Width, kA4Height);
  std::mt19937 random(7);
  // Text lines every 60 rows, each block 36 rows tall, while line + 40 < 3308.
  for (std::int32_t line = 200; line + 40 < kA4Height - 200; line += 60) {
    std::int32_t x = 200;
    while (x < kA4Width - 300) {
      // Word widths of 40 to 199 pixels, with 30-pixel gaps after each word.
      const std::int32_t word = 40 + static_cast<std::int32_t>(random() % 160);
      for (std::int32_t y = line; y < line + 36; ++y) {
        for (std::int32_t i = x; i < x + word; ++i) {
          // The pixel stays white when (i/3 + y/5 + jitter) is a multiple of 4, where jitter is 0
          // to 2. At i = 0, y = 0 with jitter 0 the pixel is white; with jitter 1 it is inked.
          if ((i / 3 + y / 5 + static_cast<std::int32_t>(random() % 3)) % 4 != 0) {
            page.SetBlack(i, y, true);
          }
        }
      }
      x += word + 30;
    }
  }
  return page;
}

RgbBitmap PhotoLikePage() {
  RgbBitmap page(kA4Width, kA4Height);
  // Seed 11. Red ramps 0 to 254 across the page and green 0 to 254 down it, each with noise of 0
  // to 15; blue follows the diagonal. The & 0xFF wraps values above 255.
  std::mt19937 random(11);
  for (std::int32_t y = 0; y < kA4Height; ++y) {
    auto row = page.Row(y);
    for (std::int32_t x = 0; x < kA4Width; ++x) {
      const int noise = static_cast<int>(random() % 16);
      row[3 * x] = static_cast<std::uint8_t>((x * 255 / kA4Width + noise) & 0xFF);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / kA4Height + noise) & 0xFF);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 24 + noise) & 0xFF);
    }
  }
  return page;
}

// Each page is generated once, on the first call, and then shared by every benchmark.
const BilevelBitmap& TextPage() {
  static const BilevelBitmap page = TextLikePage();
  return page;
}

const RgbBitmap& PhotoPage() {
  static const RgbBitmap page = PhotoLikePage();
  return page;
}

// Writes the file only when it is missing, so fixtures persist in the temporary folder between
// runs. The captureless lambdas below convert to the plain function pointer.
std::string Fixture(const std::string& name, void (*write)(const std::string&)) {
  const std::string path = (BenchFolder() / name).string();
  if (!std::filesystem::exists(path)) {
    write(path);
  }
  return path;
}

std::string G4Page() {
  return Fixture("a4.g4.tif", [](const std::string& path) {
    WriteTiff(path, TextPage(), k300Dpi, TiffCompression::CcittG4, TiffWriteMode::NewFile);
  });
}

std::string JpegPage() {
  return Fixture("a4.jpg",
                 [](const std::string& path) { WriteJpeg(path, PhotoPage(), k300Dpi, 75); });
}

// About 200 MB: eight uncompressible RGB pages.
std::string LargeMultiPageTiff() {
  // Only called when large.tif is missing, so the eight appends build an eight-page file from
  // nothing.
  return Fixture("large.tif", [](const std::string& path) {
    for (int page = 0; page < 8; ++page) {
      WriteTiff(path, PhotoPage(), k300Dpi, TiffCompression::Lzw, TiffWriteMode::AppendPage);
    }
  });
}

void BM_ProbeLargeMultiPageTiff(benchmark::State& state) {
  const std::string path = LargeMultiPageTiff();
  for (auto _ : state) {
    // Probes with index 7 on the eight-page file.
    benchmark::DoNotOptimize(ProbeImage(path, 7));
  }
  // Reports the file size in MB (size / 1e6), so the time can be read against it.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_ProbeLargeMultiPageTiff)->Unit(benchmark::kMillisecond);

void BM_ProbeJpeg(benchmark::State& state) {
  const std::string path = JpegPage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProbeImage(path, 0));
  }
}
BENCHMARK(BM_ProbeJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeG4Page(benchmark::State& state) {
  const std::string path = G4Page();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeImage(path, 0));
  }
}
BENCHMARK(BM_DecodeG4Page)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegPage(benchmark::State& state) {
  const std::string path = JpegPage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeImage(path, 0));
  }
}
BENCHMARK(BM_DecodeJpegPage)->Unit(benchmark::kMillisecond);

void BM_WriteBilevelBmp(benchmark::State& state) {
  const std::string path = (BenchFolder() / "out.bmp").string();
  for (auto _ : state) {
    WriteBilevelBmp(path, TextPage(), k300Dpi);
  }
}
BENCHMARK(BM_WriteBilevelBmp)->Unit(benchmark::kMillisecond);

void BM_WriteG4Tiff(benchmark::State& state) {
  const std::string path = (BenchFolder() / "out.g4.tif").string();
  for (auto _ : state) {
    // NewFile, unlike the AppendPage mode used for the large fixture, so every pass replaces the
    // file instead of growing it.
    WriteTiff(path, TextPage(), k300Dpi, TiffCompression::CcittG4, TiffWriteMode::NewFile);
  }
}
BENCHMARK(BM_WriteG4Tiff)->Unit(benchmark::kMillisecond);

void BM_WriteLzwTiff(benchmark::State& state) {
  const std::string path = (BenchFolder() / "out.lzw.tif").string();
  for (auto _ : state) {
    WriteTiff(path, PhotoPage(), k300Dpi, TiffCompression::Lzw, TiffWriteMode::NewFile);
  }
}
BENCHMARK(BM_WriteLzwTiff)->Unit(benchmark::kMillisecond);

void BM_WriteJpegQuality75(benchmark::State& state) {
  const std::string path = (BenchFolder() / "out.jpg").string();
  for (auto _ : state) {
    WriteJpeg(path, PhotoPage(), k300Dpi, 75);
  }
}
BENCHMARK(BM_WriteJpegQuality75)->Unit(benchmark::kMillisecond);

void BM_WriteJp2Rate015(benchmark::State& state) {
  const std::string path = (BenchFolder() / "out.jp2").string();
  for (auto _ : state) {
    WriteJp2(path, PhotoPage(), k300Dpi, 0.015);
  }
}
BENCHMARK(BM_WriteJp2Rate015)->Unit(benchmark::kMillisecond);

void BM_ThresholdToBilevel(benchmark::State& state) {
  // The copy into a Bitmap is made before the loop, so only the thresholding is timed.
  const Bitmap photo = PhotoPage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ThresholdToBilevel(photo, 128));
  }
}
BENCHMARK(BM_ThresholdToBilevel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pagefold

BENCHMARK_MAIN();
