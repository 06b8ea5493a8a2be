#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "image/image_limits.h"

namespace pagefold {

inline constexpr std::int32_t kDefaultDpi = 96;
inline constexpr double kCentimetresPerInch = 2.54;
inline constexpr double kMetresPerInch = 0.0254;

// A resolution read from a file, as whole dots per inch. Zero, NaN and values that round to
// outside 1..kMaxDpi are what broken writers leave behind; they count as not recorded.
inline std::optional<std::int32_t> UsableDpi(double dotsPerInch) {
  if (!std::isfinite(dotsPerInch)) {
    return std::nullopt;
  }
  const double rounded = std::round(dotsPerInch);
  if (rounded < 1 || rounded > kMaxDpi) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

inline std::int32_t RecordedDpi(double dotsPerInch) {
  return UsableDpi(dotsPerInch).value_or(kDefaultDpi);
}

}  // namespace pagefold
