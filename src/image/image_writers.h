#pragma once

#include <string>

#include "image/bitmap.h"

// Writers for the work files and the multi-page TIFF. Each writes under a temporary name in the
// target's folder and renames it over the target when complete, so an existing file is replaced
// in one step; on failure each raises ImageWriteError and leaves no partial file behind.
namespace pagefold {

// Uncompressed 1-bit BMP recording the resolution as pixels per metre (dpi / 2.54 * 100,
// rounded), so that reading it back gives the same dpi. Palette index 1 is black, so the
// bitmap's rows are stored as they are.
void WriteBilevelBmp(const std::string& path, const BilevelBitmap& bitmap, Resolution resolution);

enum class TiffCompression { CcittG4, Lzw };
enum class TiffWriteMode { NewFile, AppendPage };

// A bilevel bitmap is written as 1 bit per sample (min-is-white), grey as 8 x 1, RGB as 8 x 3,
// with the resolution in dots per inch. G4 takes only bilevel bitmaps and puts the page in one
// strip; LZW takes every bitmap. AppendPage adds a page after the last one of an existing TIFF
// (or creates the file); NewFile replaces any file there.
void WriteTiff(const std::string& path, const Bitmap& bitmap, Resolution resolution,
               TiffCompression compression, TiffWriteMode mode);

// Baseline JPEG at quality 0..100 (clamped) with the JFIF density in dots per inch; grey stays
// grey, bilevel is widened to grey.
void WriteJpeg(const std::string& path, const Bitmap& bitmap, Resolution resolution, int quality);

// JPEG 2000 in a JP2 box file with its capture resolution; `rate` is the compressed size as a
// fraction of the uncompressed size (rate > 0; 1 or more asks for lossless). Grey stays grey,
// bilevel is widened to grey.
void WriteJp2(const std::string& path, const Bitmap& bitmap, Resolution resolution, double rate);

}  // namespace pagefold
