/*
 * Converts between bitmap kinds: widening to RGB by repeating one level into three samples, and
 * thresholding to bilevel. Pixels whose GreyLevel is below the threshold become black; the rest
 * stay white, as a new bilevel bitmap starts all white. Bilevel input to thresholding is passed
 * through, copied or moved, and RGB input to ToRgb is copied.
 */
#include "image/convert.h"

#include <utility>

namespace pagefold {
namespace {

RgbBitmap RgbFromBilevel(const BilevelBitmap& source) {
  RgbBitmap rgb(source.Width(), source.Height());
  for (std::int32_t y = 0; y < source.Height(); ++y) {
    auto out = rgb.Row(y);
    for (std::int32_t x = 0; x < source.Width(); ++x) {
      // A set bit is black, so it becomes 0 in all three samples, and a clear bit becomes 255.
      const std::uint8_t level = source.IsBlack(x, y) ? 0 : 255;
      out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = level;
    }
  }
  return rgb;
}

RgbBitmap RgbFromGrey(const GreyBitmap& source) {
  RgbBitmap rgb(source.Width(), source.Height());
  for (std::int32_t y = 0; y < source.Height(); ++y) {
    const auto in = source.Row(y);
    auto out = rgb.Row(y);
    for (std::int32_t x = 0; x < source.Width(); ++x) {
      out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
  }
  return rgb;
}

BilevelBitmap BilevelFromGrey(const GreyBitmap& source, int threshold) {
  BilevelBitmap bilevel(source.Width(), source.Height());
  for (std::int32_t y = 0; y < source.Height(); ++y) {
    const auto in = source.Row(y);
    for (std::int32_t x = 0; x < source.Width(); ++x) {
      // A grey pixel has equal samples, and (21 + 71 + 8) / 100 keeps its level.
      if (in[x] < threshold) {
        // Only black needs setting because the bilevel bitmap is constructed all white.
        bilevel.SetBlack(x, y, true);
      }
    }
  }
  return bilevel;
}

BilevelBitmap BilevelFromRgb(const RgbBitmap& source, int threshold) {
  BilevelBitmap bilevel(source.Width(), source.Height());
  for (std::int32_t y = 0; y < source.Height(); ++y) {
    const auto in = source.Row(y);
    for (std::int32_t x = 0; x < source.Width(); ++x) {
      // For example, pure red (255, 0, 0) gives 21 * 255 / 100 = 53, below the default 128, so it
      // turns black. Pure green gives 180 and stays white.
      if (GreyLevel(in[3 * x], in[3 * x + 1], in[3 * x + 2]) < threshold) {
        bilevel.SetBlack(x, y, true);
      }
    }
  }
  return bilevel;
}

}  // namespace

RgbBitmap ToRgb(const Bitmap& bitmap) {
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    return RgbFromBilevel(*bilevel);
  }
  if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    return RgbFromGrey(*grey);
  }
  return std::get<RgbBitmap>(bitmap);
}

BilevelBitmap ThresholdToBilevel(const Bitmap& bitmap, int threshold) {
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    // Returned as a copy, ignoring the threshold.
    return *bilevel;
  }
  if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    return BilevelFromGrey(*grey, threshold);
  }
  return BilevelFromRgb(std::get<RgbBitmap>(bitmap), threshold);
}

BilevelBitmap ThresholdToBilevel(Bitmap&& bitmap, int threshold) {
  if (auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    // The held bilevel bitmap's buffer is moved out, leaving the caller's variant holding a
    // moved-from bitmap.
    return std::move(*bilevel);
  }
  // std::as_const selects the const-reference overload. Without it, the call would bind to this
  // rvalue overload again and recurse.
  return ThresholdToBilevel(std::as_const(bitmap), threshold);
}

}  // namespace pagefold
