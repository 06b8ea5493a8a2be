#pragma once

#include <string>

#include "image/bitmap.h"

// Writers for the work files and the multi-page TIFF. Each raises ImageWriteError and leaves
// no partial file behind when it fails.
namespace pagefold {

// Uncompressed 1-bit BMP recording the resolution as pixels per metre (dpi / 2.54 * 100,
// rounded), so that reading it back gives the same dpi.
void WriteBilevelBmp(const std::string& path, const BilevelBitmap& bitmap, Resolution resolution);

enum class TiffCompression { CcittG4, Lzw };
enum class TiffWriteMode { NewFile, AppendPage };

// A bilevel bitmap is written as 1 bit per sample, grey as 8 x 1, RGB as 8 x 3; G4 takes only
// bilevel bitmaps. AppendPage adds a page to an existing TIFF (or creates it).
void WriteTiff(const std::string& path, const Bitmap& bitmap, Resolution resolution,
               TiffCompression compression, TiffWriteMode mode);

// Baseline JPEG at quality 0..100; grey stays grey, bilevel is widened to grey.
void WriteJpeg(const std::string& path, const Bitmap& bitmap, Resolution resolution, int quality);

// JPEG 2000 in a JP2 box file; `rate` is the compressed size as a fraction of the uncompressed
// size (0 < rate <= 1; 1 asks for lossless). Grey stays grey.
void WriteJp2(const std::string& path, const Bitmap& bitmap, Resolution resolution, double rate);

}  // namespace pagefold
