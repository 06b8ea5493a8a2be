#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "image/image_info.h"

namespace pagefold {

// Horizontal and vertical resolution in dots per inch.
struct Resolution {
  std::int32_t dpiX = 96;
  std::int32_t dpiY = 96;
};

// One bit per pixel, most significant bit first, rows padded to whole bytes. A set bit is black:
// the same sense as CCITT and JBIG2 data, so encoders take rows as they are.
class BilevelBitmap {
 public:
  BilevelBitmap() = default;
  // All white. Raises ImageLimitError when the size exceeds the limits in image_limits.h.
  BilevelBitmap(std::int32_t width, std::int32_t height);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::size_t Stride() const { return stride_; }
  std::span<std::uint8_t> Row(std::int32_t y) { return {bits_.data() + y * stride_, stride_}; }
  std::span<const std::uint8_t> Row(std::int32_t y) const {
    return {bits_.data() + y * stride_, stride_};
  }
  std::span<const std::uint8_t> Bits() const { return bits_; }

  bool IsBlack(std::int32_t x, std::int32_t y) const {
    return (bits_[y * stride_ + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void SetBlack(std::int32_t x, std::int32_t y, bool black) {
    std::uint8_t& byte = bits_[y * stride_ + (x >> 3)];
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    byte = black ? (byte | mask) : (byte & ~mask);
  }

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bits_;
};

// Eight bits per pixel, 0 black, 255 white, rows without padding.
class GreyBitmap {
 public:
  GreyBitmap() = default;
  GreyBitmap(std::int32_t width, std::int32_t height);  // all black

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_); }
  std::span<std::uint8_t> Row(std::int32_t y) { return {pixels_.data() + y * Stride(), Stride()}; }
  std::span<const std::uint8_t> Row(std::int32_t y) const {
    return {pixels_.data() + y * Stride(), Stride()};
  }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// 24 bits per pixel in the order red, green, blue, rows without padding.
class RgbBitmap {
 public:
  RgbBitmap() = default;
  RgbBitmap(std::int32_t width, std::int32_t height);  // all black

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 3; }
  std::span<std::uint8_t> Row(std::int32_t y) { return {pixels_.data() + y * Stride(), Stride()}; }
  std::span<const std::uint8_t> Row(std::int32_t y) const {
    return {pixels_.data() + y * Stride(), Stride()};
  }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

using Bitmap = std::variant<BilevelBitmap, GreyBitmap, RgbBitmap>;

std::int32_t WidthOf(const Bitmap& bitmap);
std::int32_t HeightOf(const Bitmap& bitmap);

// A decoded image: the file's parameters for that image (layout as stored) and its pixels with
// palettes, alpha (composited on white) and other sample layouts resolved.
struct DecodedImage {
  ImageInfo info;
  Bitmap bitmap;
};

}  // namespace pagefold
