// Peak memory of the JPEG 2000 writer: the whole process's peak resident size while WriteJp2
// encodes a large colour page, per pixel of the page. The page itself (3 bytes a pixel) is
// counted, as a conversion holds it while encoding.
// Usage: bench_jp2_memory [width height [rate]]   (default 10000 14000 0.015, the colour default)
//
// Measured on the 2-core development machine, 10000 x 14000 at 0.015: 25.5 bytes a pixel
// (3.6 GB) when the page was encoded as one tile; 7.25 bytes a pixel (1.0 GB) encoded in tiles,
// the file at 0.98 of its size target, in about 1.5 times the processor time. Frames of up to
// 40 megapixels are still encoded whole, as before; just above that size the tiled encoder's
// fixed cost (about 300 MB) keeps the figure above 8 bytes a pixel up to about 60 megapixels.
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "image/bitmap.h"
#include "image/image_writers.h"

namespace {

template <typename T>
T Argument(const char* text, T fallback) {
  T value = fallback;
  const std::string_view view(text);
  if (std::from_chars(view.data(), view.data() + view.size(), value).ec != std::errc{}) {
    std::fprintf(stderr, "not a number: %s\n", text);
    std::exit(2);
  }
  return value;
}

double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports kilobytes
}

// Smooth gradients with grain, so that the encoder has to cut bits to meet the rate.
pagefold::RgbBitmap GrainyPage(std::int32_t width, std::int32_t height) {
  pagefold::RgbBitmap page(width, height);
  std::uint32_t state = 7;
  for (std::int32_t y = 0; y < height; ++y) {
    auto row = page.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const auto grain = static_cast<int>((state >> 16) % 24);
      row[3 * x] = static_cast<std::uint8_t>(x * 200 / width + grain);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 200 / height + grain);
      row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 32) % 200 + grain);
    }
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s [width height [rate]]\n", argv[0]);
    return 2;
  }
  const std::int32_t width = argc > 1 ? Argument<std::int32_t>(argv[1], 0) : 10000;
  const std::int32_t height = argc > 1 ? Argument<std::int32_t>(argv[2], 0) : 14000;
  const double rate = argc > 3 ? Argument<double>(argv[3], 0) : 0.015;
  const double pixels = static_cast<double>(width) * height;

  const pagefold::RgbBitmap page = GrainyPage(width, height);
  const double beforeEncoding = PeakResidentBytes();
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / "pagefold-jp2-memory-bench.jp2";
  const auto start = std::chrono::steady_clock::now();
  pagefold::WriteJp2(out.string(), page, {300, 300}, rate);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const double peak = PeakResidentBytes();
  const auto size = static_cast<double>(std::filesystem::file_size(out));
  std::filesystem::remove(out);

  std::printf("page %d x %d RGB, rate %g\n", width, height, rate);
  std::printf("peak RSS before encoding %.0f MB (%.2f bytes/pixel)\n", beforeEncoding / 1e6,
              beforeEncoding / pixels);
  std::printf("peak RSS while encoding  %.0f MB (%.2f bytes/pixel)\n", peak / 1e6, peak / pixels);
  std::printf("encoded in %.1f s, %.0f bytes, %.3f of the target size\n", seconds.count(), size,
              size / (rate * pixels * 3));
  return 0;
}
