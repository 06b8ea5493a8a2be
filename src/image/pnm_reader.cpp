// Placeholder until the reader is written.
#include "image/format_readers.h"
#include "image/image_errors.h"

namespace pagefold {

ImageInfo ReadPnmInfo(const std::string&, int) { throw ImageReadError("not implemented"); }
DecodedImage DecodePnm(const std::string&, int) { throw ImageReadError("not implemented"); }

}  // namespace pagefold
