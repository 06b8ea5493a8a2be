/*
 * Implements ImageSource, which opens its file's format reader on first use and keeps it for later
 * reads. It can also hold one decoded image for the next decoding of the same index. Reader calls
 * run through Refusing, so running out of memory surfaces as ImageReadError like any other
 * refusal. Each result has its Format set from the detected format, not from the reader.
 */
#include "image/image_source.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_format.h"
#include "image/image_reader.h"

namespace pagefold {
namespace {

// Runs one reader call; running out of memory is a refusal like any other.
template <typename Call>
auto Refusing(Call&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    throw ImageReadError("out of memory");
  } catch (const std::length_error&) {
    throw ImageReadError("out of memory");
  }
}

[[noreturn]] void RaiseNotRead(ImageFormat format) {
  throw ImageReadError(format == ImageFormat::Unknown
                           ? std::string("unknown image format")
                           : std::string(FormatName(format)) + " files are not read");
}

}  // namespace

ImageSource::ImageSource(std::string path) : path_(std::move(path)) {}
ImageSource::ImageSource(ImageSource&&) noexcept = default;
ImageSource& ImageSource::operator=(ImageSource&&) noexcept = default;
ImageSource::~ImageSource() = default;

FrameReader* ImageSource::Reader() {
  // Detection and opening happen once. opened_ is set even when no reader exists, so a later call
  // neither detects again nor reopens; it just returns nullptr. If opening throws, opened_ stays
  // false and the next call tries again.
  if (!opened_) {
    const ImageFormat format = DetectImageFormat(path_);
    reader_ = Refusing([&] { return OpenFrameReader(format, path_); });
    format_ = format;
    opened_ = true;
  }
  return reader_.get();
}

ImageInfo ImageSource::ReadInfoOrRaise(int index) {
  FrameReader* reader = Reader();
  if (reader == nullptr) {
    // Unrecognised content still has readable "parameters": an unknown format.
    if (format_ == ImageFormat::Unknown) {
      return ImageInfo{};
    }
    RaiseNotRead(format_);
  }
  ImageInfo info = Refusing([&] { return reader->ReadInfo(index); });
  info.Format = format_;
  return info;
}

DecodedImage ImageSource::DecodeOrRaise(int index) {
  // The kept image is handed over once and only for the same index. A call for any other index
  // discards it before decoding.
  if (kept_ && kept_->index == index) {
    DecodedImage image = std::move(kept_->image);
    kept_.reset();
    return image;
  }
  kept_.reset();
  FrameReader* reader = Reader();
  if (reader == nullptr) {
    RaiseNotRead(format_);
  }
  DecodedImage image = Refusing([&] { return reader->Decode(index); });
  image.info.Format = format_;
  return image;
}

ImageInfo ImageSource::DecodeAndKeepOrRaise(int index) {
  kept_ = KeptImage{index, DecodeOrRaise(index)};
  return kept_->image.info;
}

}  // namespace pagefold
