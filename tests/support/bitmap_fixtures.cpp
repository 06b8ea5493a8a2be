/*
 * Builds the bitmaps the codec tests start from and flattens decoded Bitmap variants into plain
 * sample vectors for comparison. The bilevel pattern, the grey and colour ramps and a
 * hand-assembled GIF give known inputs. SamplesOf, RgbSamplesOf and GreySamplesOf turn a result
 * into bytes, and ComponentsOf tells how many bytes make a pixel.
 */
#include "support/bitmap_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "image/convert.h"

namespace pagefold::testing {

bool PatternBlack(int x, int y) {
  // For example, (0,0) and (0,1) are black because 0 and 3 are below 4, while (1,0) is white
  // because 7 is not; the diagonal is black regardless.
  return (x * 7 + y * 3) % 11 < 4 || x == y;
}

BilevelBitmap PatternBilevel(std::int32_t width, std::int32_t height) {
  BilevelBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      bitmap.SetBlack(x, y, PatternBlack(x, y));
    }
  }
  return bitmap;
}

std::string PbmOf(const BilevelBitmap& bitmap) {
  // A bilevel bitmap's rows are laid out as P4 lays them out.
  const std::span<const std::uint8_t> bits = bitmap.Bits();
  return "P4\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n" +
         std::string(bits.begin(), bits.end());
}

std::string DotFramesGif(int frames) {
  // Little-endian 16 bits: le16(8) is "\x08\x00", and only values below 65536 fit.
  const auto le16 = [](int value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  };
  // Logical screen 8 x 8 with a global table of two colours: white, black.
  std::string gif = "GIF89a" + le16(8) + le16(8) + std::string("\x80\0\0", 3) +
                    std::string("\xFF\xFF\xFF\0\0\0", 6);
  // One pixel of index 1 in LZW with 2-bit codes: clear (4), 1, end (5) as 3-bit codes packed
  // from the lowest bit: 0x4C 0x01.
  const std::string pixel("\x00\x02\x02\x4C\x01\x00", 6);
  // Each frame is an image descriptor (0x2C) of size 1 x 1 followed by the pixel data. Frame 70
  // lands at (6, 0), since 70 mod 8 is 6 and 70 / 8 = 8 wraps to 0, so past 64 frames the
  // positions repeat.
  for (int i = 0; i < frames; ++i) {
    gif += "\x2C" + le16(i % 8) + le16(i / 8 % 8) + le16(1) + le16(1) + pixel;
  }
  // 0x3B is the GIF trailer that ends the file.
  return gif + "\x3B";
}

void ExpectSameBilevel(const Bitmap& decoded, const BilevelBitmap& expected) {
  // ASSERT stops at a kind or size mismatch before the pixel loop could read outside the decoded
  // bitmap.
  ASSERT_EQ(KindOf(decoded), kBilevelBitmap);
  const auto& bilevel = std::get<BilevelBitmap>(decoded);
  ASSERT_EQ(bilevel.Width(), expected.Width());
  ASSERT_EQ(bilevel.Height(), expected.Height());
  // Mismatches are counted into one number rather than reported as one failure per pixel.
  int wrong = 0;
  for (std::int32_t y = 0; y < expected.Height(); ++y) {
    for (std::int32_t x = 0; x < expected.Width(); ++x) {
      wrong += bilevel.IsBlack(x, y) != expected.IsBlack(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

GreyBitmap SmoothGrey(std::int32_t width, std::int32_t height) {
  GreyBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // The two terms stay below 150 and 50, so samples run from 40 to under 240: at 96 x 64,
      // pixel (95, 63) gives 40 + 148 + 49 = 237.
      bitmap.Row(y)[x] = static_cast<std::uint8_t>(40 + (x * 150) / width + (y * 50) / height);
    }
  }
  return bitmap;
}

RgbBitmap SmoothRgb(std::int32_t width, std::int32_t height) {
  RgbBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    auto row = bitmap.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>((x * 255) / width);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255) / height);
      // Blue swings 100 around 128, from 28 to 228, so it never leaves a byte.
      row[3 * x + 2] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05 + y * 0.03));
    }
  }
  return bitmap;
}

std::vector<std::uint8_t> SamplesOf(const Bitmap& bitmap) {
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    std::vector<std::uint8_t> samples;
    for (std::int32_t y = 0; y < bilevel->Height(); ++y) {
      for (std::int32_t x = 0; x < bilevel->Width(); ++x) {
        samples.push_back(bilevel->IsBlack(x, y) ? 0 : 255);
      }
    }
    return samples;
  }
  if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    return {grey->Pixels().begin(), grey->Pixels().end()};
  }
  const auto& rgb = std::get<RgbBitmap>(bitmap);
  return {rgb.Pixels().begin(), rgb.Pixels().end()};
}

int ComponentsOf(const Bitmap& bitmap) {
  // Bilevel and grey bitmaps both count as one component.
  return KindOf(bitmap) == kRgbBitmap ? 3 : 1;
}

std::vector<std::uint8_t> RgbSamplesOf(const Bitmap& bitmap) {
  const RgbBitmap rgb = ToRgb(bitmap);
  return {rgb.Pixels().begin(), rgb.Pixels().end()};
}

std::vector<std::uint8_t> GreySamplesOf(const Bitmap& bitmap) {
  const auto& grey = std::get<GreyBitmap>(bitmap);
  return {grey.Pixels().begin(), grey.Pixels().end()};
}

}  // namespace pagefold::testing
