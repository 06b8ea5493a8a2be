// Placeholder until the reader is written.
#include "image/format_readers.h"
#include "image/image_errors.h"

namespace pagefold {

ImageInfo ReadPcxInfo(const std::string&, int) { throw ImageReadError("not implemented"); }
DecodedImage DecodePcx(const std::string&, int) { throw ImageReadError("not implemented"); }

}  // namespace pagefold
