// Placeholder until the reader is written.
#include "image/format_readers.h"
#include "image/image_errors.h"

namespace pagefold {

ImageInfo ReadWbmpInfo(const std::string&, int) { throw ImageReadError("not implemented"); }
DecodedImage DecodeWbmp(const std::string&, int) { throw ImageReadError("not implemented"); }

}  // namespace pagefold
