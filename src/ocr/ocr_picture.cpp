/*
 * Picks the TIFF compression from which alternative the bitmap holds and always writes a new file;
 * only ImageWriteError becomes the program's Error, and other exceptions pass through.
 */
#include "ocr/ocr_picture.h"

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "util/error.h"

namespace pagefold {

void SaveOcrPicture(const OcrPicture& picture, const std::string& path) {
  const TiffCompression compression = std::holds_alternative<BilevelBitmap>(picture.bitmap)
                                          ? TiffCompression::CcittG4
                                          : TiffCompression::Lzw;
  try {
    WriteTiff(path, picture.bitmap, picture.resolution, compression, TiffWriteMode::NewFile);
  } catch (const ImageWriteError&) {
    throw Error("图像保存失败!" + path);
  }
}

}  // namespace pagefold
