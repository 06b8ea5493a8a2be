#include "mrc/page_doubling.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pagefold::mrc {
namespace {

// A doubled line of `count` pixels of `channels` samples: the centre of new pixel 2i lies a
// quarter of a pixel before that of pixel i, that of 2i + 1 a quarter after it.
void DoubleLine(const std::uint8_t* in, std::uint16_t* out, std::int32_t count, int channels,
                std::ptrdiff_t inStep) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* at = in + i * inStep;
    const std::uint8_t* before = in + std::max(0, i - 1) * inStep;
    const std::uint8_t* after = in + std::min(count - 1, i + 1) * inStep;
    for (int c = 0; c < channels; ++c) {
      out[(2 * i) * channels + c] = static_cast<std::uint16_t>(3 * at[c] + before[c]);
      out[(2 * i + 1) * channels + c] = static_cast<std::uint16_t>(3 * at[c] + after[c]);
    }
  }
}

}  // namespace

RgbBitmap Doubled(const RgbBitmap& page) {
  const std::int32_t width = page.Width();
  const std::int32_t height = page.Height();
  RgbBitmap doubled(2 * width, 2 * height);
  // Rows doubled across first (four times the samples), then each pair of them down.
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(height) * 2 * width * 3);
  for (std::int32_t y = 0; y < height; ++y) {
    DoubleLine(page.Row(y).data(), rows.data() + static_cast<std::size_t>(y) * 2 * width * 3, width,
               3, 3);
  }
  const std::size_t stride = static_cast<std::size_t>(2 * width) * 3;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint16_t* at = rows.data() + y * stride;
    const std::uint16_t* before = rows.data() + std::max(0, y - 1) * stride;
    const std::uint16_t* after = rows.data() + std::min(height - 1, y + 1) * stride;
    const auto upper = doubled.Row(2 * y);
    const auto lower = doubled.Row(2 * y + 1);
    for (std::size_t i = 0; i < stride; ++i) {
      // Weights 3:1 across and 3:1 down make sixteenths; +8 rounds.
      upper[i] = static_cast<std::uint8_t>((3 * at[i] + before[i] + 8) / 16);
      lower[i] = static_cast<std::uint8_t>((3 * at[i] + after[i] + 8) / 16);
    }
  }
  return doubled;
}

}  // namespace pagefold::mrc
