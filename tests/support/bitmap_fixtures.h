#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "image/bitmap.h"

// Bitmaps made in code for the reader and writer tests, and the pixels of a bitmap as plain
// 8-bit samples to compare with what other programs decode.
namespace pagefold::testing {

// Which alternative of Bitmap a decoding gives, numbered in the variant's order.
enum BitmapKind { kBilevelBitmap = 0, kGreyBitmap = 1, kRgbBitmap = 2 };
static_assert(std::is_same_v<std::variant_alternative_t<kBilevelBitmap, Bitmap>, BilevelBitmap>);
static_assert(std::is_same_v<std::variant_alternative_t<kGreyBitmap, Bitmap>, GreyBitmap>);
static_assert(std::is_same_v<std::variant_alternative_t<kRgbBitmap, Bitmap>, RgbBitmap>);

inline BitmapKind KindOf(const Bitmap& bitmap) {
  return static_cast<BitmapKind>(bitmap.index());
}

// A pattern with single pixels, runs across byte boundaries and a diagonal, so that a reader or
// writer that shifts, inverts or pads rows wrongly shows up.
bool PatternBlack(int x, int y);

// The pattern at a width that is not a multiple of 8 or 32 unless one is asked for.
BilevelBitmap PatternBilevel(std::int32_t width = 37, std::int32_t height = 11);

// A bilevel bitmap as a binary PBM (P4): 1 is black, rows padded to whole bytes.
std::string PbmOf(const BilevelBitmap& bitmap);

// Every pixel of a decoding against the bilevel bitmap expected.
void ExpectSameBilevel(const Bitmap& decoded, const BilevelBitmap& expected);

// A GIF animation of `frames` frames on an 8 x 8 screen with a white and black colour table, as
// file bytes: frame i draws one black pixel at (i mod 8, i / 8 mod 8) over the frames before it.
// 2,000 frames take 30 KB.
std::string DotFramesGif(int frames);

// Smooth ramps: what continuous-tone codecs are made for.
GreyBitmap SmoothGrey(std::int32_t width = 96, std::int32_t height = 64);
RgbBitmap SmoothRgb(std::int32_t width = 96, std::int32_t height = 64);

// The pixels as interleaved 8-bit samples in the bitmap's own layout; a bilevel bitmap reads as
// grey with black 0 and white 255.
std::vector<std::uint8_t> SamplesOf(const Bitmap& bitmap);

// 1 for bilevel and grey bitmaps, 3 for RGB: the samples per pixel of SamplesOf.
int ComponentsOf(const Bitmap& bitmap);

// The pixels widened to RGB, as 8-bit samples.
std::vector<std::uint8_t> RgbSamplesOf(const Bitmap& bitmap);

// The pixels of a bitmap that must be grey; std::bad_variant_access when it is not.
std::vector<std::uint8_t> GreySamplesOf(const Bitmap& bitmap);

}  // namespace pagefold::testing
