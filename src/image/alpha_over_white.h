#pragma once

#include <cstdint>

namespace pagefold {

// A sample with straight (unassociated) alpha drawn over a white page, rounded.
inline std::uint8_t OverWhite(std::uint32_t value, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace pagefold
