// Placeholder until the writers are written.
#include "image/image_errors.h"
#include "image/image_writers.h"

namespace pagefold {

// Every call raises ImageWriteError before any file is opened or created, so whatever is at the
// target path is left untouched.
void WriteBilevelBmp(const std::string&, const BilevelBitmap&, Resolution) {
  throw ImageWriteError("not implemented");
}
void WriteTiff(const std::string&, const Bitmap&, Resolution, TiffCompression, TiffWriteMode) {
  throw ImageWriteError("not implemented");
}
// The JPEG and JPEG 2000 entry points here behave the same way as the BMP and TIFF ones above:
// they only raise.
void WriteJpeg(const std::string&, const Bitmap&, Resolution, int) {
  throw ImageWriteError("not implemented");
}
void WriteJp2(const std::string&, const Bitmap&, Resolution, double) {
  throw ImageWriteError("not implemented");
}

}  // namespace pagefold
