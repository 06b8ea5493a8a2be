/*
 * Gives continuous-tone encoders one interleaved 8-bit view of any Bitmap. RGB and grey pixels are
 * pointed at in place, with 3 or 1 components. A bilevel bitmap is first widened into the owned
 * widened_ grey copy.
 */
#include "image/contone_samples.h"

#include "image/image_errors.h"

namespace pagefold {
namespace {

GreyBitmap WidenToGrey(const BilevelBitmap& bilevel) {
  GreyBitmap grey(bilevel.Width(), bilevel.Height());
  for (std::int32_t y = 0; y < bilevel.Height(); ++y) {
    auto out = grey.Row(y);
    for (std::int32_t x = 0; x < bilevel.Width(); ++x) {
      out[x] = bilevel.IsBlack(x, y) ? 0 : 255;
    }
  }
  return grey;
}

}  // namespace

ContoneSamples::ContoneSamples(const Bitmap& bitmap)
    : width_(WidthOf(bitmap)), height_(HeightOf(bitmap)) {
  if (width_ <= 0 || height_ <= 0) {
    throw ImageWriteError("empty image");
  }
  if (const auto* rgb = std::get_if<RgbBitmap>(&bitmap)) {
    pixels_ = rgb->Pixels().data();
    components_ = 3;
  } else if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    pixels_ = grey->Pixels().data();
  } else {
    // The widened bitmap is held as a member so that pixels_ stays valid for this object's
    // lifetime. Copying is deleted because a copy's pointer would refer to the original's
    // widened_.
    widened_ = WidenToGrey(std::get<BilevelBitmap>(bitmap));
    pixels_ = widened_.Pixels().data();
  }
}

}  // namespace pagefold
