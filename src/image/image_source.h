#pragma once

#include <memory>
#include <optional>
#include <string>

#include "image/bitmap.h"
#include "image/image_info.h"

namespace pagefold {

class FrameReader;

// One image file whose images (frames, pages) are read through one reader. The file is opened
// by the first read and stays open for as long as the source lives: a multi-image file read in
// order is read through once (after one walk that counts its images), however many images it
// holds; asking again for an earlier image of a GIF reads the file once more from its start.
class ImageSource {
 public:
  explicit ImageSource(std::string path);
  ImageSource(ImageSource&&) noexcept;
  ImageSource& operator=(ImageSource&&) noexcept;
  ~ImageSource();

  const std::string& Path() const { return path_; }

  // The parameters of image `index` without decoding its pixels. A file of unrecognised format
  // gives Format == Unknown; single-image formats ignore the index. Raises ImageReadError with
  // the reader's reason, running out of memory included.
  ImageInfo ReadInfoOrRaise(int index);

  // Image `index` decoded; raises ImageReadError like ReadInfoOrRaise.
  DecodedImage DecodeOrRaise(int index);

  // Decodes image `index` to check that it decodes and returns its parameters. The pixels are
  // kept for the next DecodeOrRaise of that image, so that a file checked this way before its
  // conversion is still decoded only once.
  ImageInfo DecodeAndKeepOrRaise(int index);

 private:
  // The reader, opened on first use; nullptr for a format that is not read.
  FrameReader* Reader();

  std::string path_;
  ImageFormat format_ = ImageFormat::Unknown;
  bool opened_ = false;
  std::unique_ptr<FrameReader> reader_;
  struct KeptImage {
    int index = 0;
    DecodedImage image;
  };
  std::optional<KeptImage> kept_;  // from DecodeAndKeepOrRaise
};

}  // namespace pagefold
