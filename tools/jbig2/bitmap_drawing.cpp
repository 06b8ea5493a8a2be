/*
 * Pixel operations on packed bilevel bitmaps, eight pixels per byte with the leftmost pixel in the
 * high bit. They cover ORing one bitmap onto another, testing whether such an OR would blacken a
 * white pixel, cropping, and testing a box for any black pixel. Draw and DrawsOnWhite take a
 * byte-at-a-time path when the bitmap fits the canvas, and otherwise fall back to testing each
 * pixel. Every function clips coordinates that are negative or overrun the bitmap.
 */
#include "jbig2/bitmap_drawing.h"

#include <algorithm>
#include <cstddef>
#include <span>

namespace pagefold::jbig2 {

namespace {

// Draws whole bytes with a shift where the bitmap lies across the canvas's columns.
void DrawRowBytes(std::span<std::uint8_t> canvasRow, std::span<const std::uint8_t> bitmapRow,
                  std::int32_t width, std::int32_t x) {
  // x >> 3 is the canvas byte holding the bitmap's first column, and x & 7 is its bit offset
  // there; x = 13 gives byte 1 and shift 5.
  const auto shift = static_cast<unsigned>(x & 7);
  const std::size_t firstByte = static_cast<std::size_t>(x >> 3);
  const std::size_t bytes = static_cast<std::size_t>((width + 7) >> 3);
  // Keeps only the pixels of the last source byte that lie within the width, so padding bits never
  // reach the canvas. Width 10 gives (9 & 7) + 1 = 2, and 0xFF00 >> 2 = 0x3FC0, whose low byte
  // 0xC0 keeps two pixels.
  const auto lastMask = static_cast<std::uint8_t>(0xFF00 >> (((width - 1) & 7) + 1));
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned bits = i + 1 == bytes ? bitmapRow[i] & lastMask : bitmapRow[i];
    if (bits == 0) {
      continue;
    }
    // With a nonzero shift, each source byte straddles two canvas bytes. Its high bits, shifted
    // right, land here; its low bits, shifted left, spill into the next byte.
    canvasRow[firstByte + i] |= static_cast<std::uint8_t>(bits >> shift);
    // Past the row's end the spill could only carry bits beyond the bitmap's width, which lastMask
    // has cleared, so it is skipped.
    if (shift != 0 && firstByte + i + 1 < canvasRow.size()) {
      canvasRow[firstByte + i + 1] |= static_cast<std::uint8_t>(bits << (8 - shift));
    }
  }
}

}  // namespace

void Draw(BilevelBitmap& canvas, const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y) {
  // Rows are clipped to the canvas: y = -3 starts at bitmap row 3, and bitmap rows from
  // canvas.Height() - y on are dropped.
  const std::int32_t firstRow = std::max(0, -y);
  const std::int32_t lastRow = std::min(bitmap.Height(), canvas.Height() - y);
  // Rows are already clipped, so the byte path only needs the columns inside. Otherwise each pixel
  // within the clipped columns is tested and set one at a time.
  const bool inside = x >= 0 && x + bitmap.Width() <= canvas.Width();
  const std::int32_t firstColumn = std::max(0, -x);
  const std::int32_t lastColumn = std::min(bitmap.Width(), canvas.Width() - x);
  for (std::int32_t row = firstRow; row < lastRow; ++row) {
    if (inside) {
      DrawRowBytes(canvas.Row(y + row), bitmap.Row(row), bitmap.Width(), x);
      continue;
    }
    for (std::int32_t column = firstColumn; column < lastColumn; ++column) {
      if (bitmap.IsBlack(column, row)) {
        canvas.SetBlack(x + column, y + row, true);
      }
    }
  }
}

bool DrawsOnWhite(const BilevelBitmap& canvas, const BilevelBitmap& bitmap, std::int32_t x,
                  std::int32_t y) {
  // Here the byte path needs rows inside too, because it reads canvas row y + row for every bitmap
  // row.
  const bool inside = x >= 0 && y >= 0 && x + bitmap.Width() <= canvas.Width() &&
                      y + bitmap.Height() <= canvas.Height();
  if (!inside) {
    // Pixels that land off the canvas can never be drawn, so only those on it count.
    for (std::int32_t row = 0; row < bitmap.Height(); ++row) {
      for (std::int32_t column = 0; column < bitmap.Width(); ++column) {
        const std::int32_t cx = x + column;
        const std::int32_t cy = y + row;
        if (cx >= 0 && cy >= 0 && cx < canvas.Width() && cy < canvas.Height() &&
            bitmap.IsBlack(column, row) && !canvas.IsBlack(cx, cy)) {
          return true;
        }
      }
    }
    return false;
  }
  const auto shift = static_cast<unsigned>(x & 7);
  const std::size_t firstByte = static_cast<std::size_t>(x >> 3);
  const std::size_t bytes = static_cast<std::size_t>((bitmap.Width() + 7) >> 3);
  const auto lastMask = static_cast<std::uint8_t>(0xFF00 >> (((bitmap.Width() - 1) & 7) + 1));
  for (std::int32_t row = 0; row < bitmap.Height(); ++row) {
    const auto bitmapRow = bitmap.Row(row);
    const auto canvasRow = canvas.Row(y + row);
    for (std::size_t i = 0; i < bytes; ++i) {
      const unsigned bits = i + 1 == bytes ? bitmapRow[i] & lastMask : bitmapRow[i];
      if (bits == 0) {
        continue;
      }
      // A black pixel lands on white where the shifted bits have a one and the canvas byte has a
      // zero. The 0xFF mask keeps the test within that byte.
      if (((bits >> shift) & ~canvasRow[firstByte + i] & 0xFFu) != 0) {
        return true;
      }
      // Pixels shifted past this byte lie inside the canvas, since the bitmap does; with none
      // there, the next byte may lie past the row's end.
      const unsigned spilled = shift != 0 ? (bits << (8 - shift)) & 0xFFu : 0;
      if (spilled != 0 && (spilled & ~canvasRow[firstByte + i + 1]) != 0) {
        return true;
      }
    }
  }
  return false;
}

BilevelBitmap Crop(const BilevelBitmap& page, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height) {
  BilevelBitmap crop(width, height);
  // Copies only the part of the box that overlaps the page; x = -2 starts at crop column 2,
  // reading from page column 0.
  const std::int32_t firstRow = std::max(0, -y);
  const std::int32_t lastRow = std::min(height, page.Height() - y);
  const std::int32_t firstColumn = std::max(0, -x);
  const std::int32_t lastColumn = std::min(width, page.Width() - x);
  for (std::int32_t row = firstRow; row < lastRow; ++row) {
    for (std::int32_t column = firstColumn; column < lastColumn; ++column) {
      if (page.IsBlack(x + column, y + row)) {
        crop.SetBlack(column, row, true);
      }
    }
  }
  return crop;
}

bool AnyBlackIn(const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) {
  // The box is clipped to the bitmap first. An empty column range returns false at once, and an
  // empty row range just skips the loop.
  const std::int32_t left = std::max(0, x);
  const std::int32_t right = std::min(bitmap.Width(), x + width);
  const std::int32_t top = std::max(0, y);
  const std::int32_t bottom = std::min(bitmap.Height(), y + height);
  if (left >= right) {
    return false;
  }
  const std::size_t firstByte = static_cast<std::size_t>(left >> 3);
  const std::size_t lastByte = static_cast<std::size_t>((right - 1) >> 3);
  // These masks trim the first and last bytes to the clipped columns. left = 3 gives 0xFF >> 3 =
  // 0x1F. right = 12 ends at pixel 11, so 0xFF << (7 - 3) keeps 0xF0. When both ends share one
  // byte, both masks apply.
  const auto leftMask = static_cast<std::uint8_t>(0xFF >> (left & 7));
  const auto rightMask = static_cast<std::uint8_t>(0xFF << (7 - ((right - 1) & 7)));
  for (std::int32_t row = top; row < bottom; ++row) {
    const auto bits = bitmap.Row(row);
    for (std::size_t byte = firstByte; byte <= lastByte; ++byte) {
      std::uint8_t mask = 0xFF;
      if (byte == firstByte) {
        mask &= leftMask;
      }
      if (byte == lastByte) {
        mask &= rightMask;
      }
      if ((bits[byte] & mask) != 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace pagefold::jbig2
