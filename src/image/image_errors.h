#pragma once

#include <stdexcept>
#include <string>

namespace pagefold {

// Raised inside the imaging layer when a file cannot be read. The public reads turn it into a
// failed result, so callers can word their own message for the file.
class ImageReadError : public std::runtime_error {
 public:
  explicit ImageReadError(const std::string& reason) : std::runtime_error(reason) {}
};

// Raised when an image would exceed the limits of image_limits.h.
class ImageLimitError : public ImageReadError {
 public:
  explicit ImageLimitError(const std::string& reason) : ImageReadError(reason) {}
};

// Raised by the writers; callers word the message for the file they were saving.
class ImageWriteError : public std::runtime_error {
 public:
  explicit ImageWriteError(const std::string& reason) : std::runtime_error(reason) {}
};

// The byte count of a bitmap of that size with rows padded to whole bytes; raises
// ImageLimitError when it exceeds the limits of image_limits.h.
std::size_t CheckedBitmapBytes(std::int64_t width, std::int64_t height, std::int64_t bitsPerPixel);

}  // namespace pagefold
