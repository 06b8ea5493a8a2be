#pragma once

#include <cstdint>
#include <span>

namespace pagefold {

// The helper's demonstration picture: a bilevel TIFF that reads "开发环境" (Simplified Chinese).
std::span<const std::uint8_t> DemoPicture();

}  // namespace pagefold
