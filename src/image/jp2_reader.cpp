// Placeholder until the reader is written.
#include "image/format_readers.h"
#include "image/image_errors.h"

namespace pagefold {

ImageInfo ReadJp2Info(const std::string&, int) { throw ImageReadError("not implemented"); }
DecodedImage DecodeJp2(const std::string&, int) { throw ImageReadError("not implemented"); }

}  // namespace pagefold
