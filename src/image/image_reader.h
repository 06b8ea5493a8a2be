#pragma once

#include <optional>
#include <string>

#include "image/bitmap.h"
#include "image/image_info.h"

namespace pagefold {

// The file's format by the recognition rules: four formats by their first two bytes alone,
// every other by its content checked against the name's extension.
ImageFormat DetectImageFormat(const std::string& path);

// Each read below goes to the file afresh; to read several images of one file, an ImageSource
// (image_source.h) reads on from the image last read.

// The parameters of image `index` without decoding its pixels. Nothing when the file cannot be
// read or has no image `index`; a file of unrecognised format gives Format == Unknown. Single-
// image formats ignore the index.
std::optional<ImageInfo> ReadImageInfo(const std::string& path, int index);

// Image `index` decoded; nothing on any failure.
std::optional<DecodedImage> DecodeImage(const std::string& path, int index);

// The same two reads for messages that say why a file is refused: where the reads above give
// nothing, these raise ImageReadError (image_errors.h) with the reader's reason, running out of
// memory included.
ImageInfo ReadImageInfoOrRaise(const std::string& path, int index);
DecodedImage DecodeImageOrRaise(const std::string& path, int index);

}  // namespace pagefold
