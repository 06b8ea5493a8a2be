#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace pagefold {

// The 8-bit samples that the continuous-tone encoders (JPEG, JPEG 2000) take: grey and RGB
// bitmaps are read in place, a bilevel bitmap is widened to grey (black 0, white 255).
// Refers to the bitmap it was made from, which must outlive it.
class ContoneSamples {
 public:
  explicit ContoneSamples(const Bitmap& bitmap);
  ContoneSamples(const ContoneSamples&) = delete;
  ContoneSamples& operator=(const ContoneSamples&) = delete;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  int Components() const { return components_; }  // 1 grey, 3 red-green-blue
  // Samples of row y, interleaved, without padding.
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels_ + static_cast<std::size_t>(y) * width_ * components_;
  }

 private:
  GreyBitmap widened_;
  const std::uint8_t* pixels_ = nullptr;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  int components_ = 1;
};

}  // namespace pagefold
