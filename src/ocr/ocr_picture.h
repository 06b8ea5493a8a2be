#pragma once

#include "image/bitmap.h"

namespace pagefold {

// A page held in memory, to be recognised, with the resolution it was scanned at.
struct OcrPicture {
  const Bitmap& bitmap;
  Resolution resolution;
};

// Writes the picture as a TIFF (CCITT G4 when bilevel, LZW otherwise) with its resolution;
// raises "图像保存失败!" + path when that fails.
void SaveOcrPicture(const OcrPicture& picture, const std::string& path);

}  // namespace pagefold
