#pragma once

#include <cstdint>

namespace pagefold {

// Limits against decompression bombs, checked before any pixel buffer is allocated. An A0 page
// at 600 dpi (about 20000 x 28000) still fits; a header that claims more is refused.
inline constexpr std::int64_t kMaxImageDimension = 100'000;
inline constexpr std::int64_t kMaxImagePixels = 600'000'000;
inline constexpr std::int64_t kMaxBitmapBytes = std::int64_t{2} << 30;

// Resolutions outside 1..kMaxDpi are treated as not recorded.
inline constexpr std::int32_t kMaxDpi = 100'000;

}  // namespace pagefold
