/*
 * Chooses the reader object for a detected format and offers each read in two forms, raising and
 * guarded. Multi-image formats get their own frame readers. Single-image formats are wrapped by
 * one template that holds the path. Formats without a reader give nullptr, which ImageSource turns
 * into a refusal. The guarded reads turn ImageReadError and std::bad_alloc into an empty optional.
 * Each free read builds a fresh ImageSource, so nothing is shared between calls.
 */
#include "image/image_reader.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_source.h"

namespace pagefold {
namespace {

// A single-image format's reader, which goes to the file by its path for each read: a source
// reads such a file at most twice, its header and then its pixels.
template <ImageInfo (*kReadInfo)(const std::string&, int),
          DecodedImage (*kDecode)(const std::string&, int)>
class SingleImageReader final : public FrameReader {
 public:
  // Holds only the path. Each call goes back to the file through the format's free functions,
  // which receive the index unchanged.
  explicit SingleImageReader(std::string path) : path_(std::move(path)) {}

  ImageInfo ReadInfo(int index) override { return kReadInfo(path_, index); }
  DecodedImage Decode(int index) override { return kDecode(path_, index); }

 private:
  std::string path_;
};

template <ImageInfo (*kReadInfo)(const std::string&, int),
          DecodedImage (*kDecode)(const std::string&, int)>
std::unique_ptr<FrameReader> OpenSingleImage(const std::string& path) {
  return std::make_unique<SingleImageReader<kReadInfo, kDecode>>(path);
}

// The result of a raising read, or nothing when it refuses the file.
template <typename Call>
auto Guarded(Call&& call) -> std::optional<decltype(call())> {
  // Other exceptions pass through to the caller. The two caught ones both give nothing, so a
  // refused file and exhausted memory look alike here.
  try {
    return call();
  } catch (const ImageReadError&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<FrameReader> OpenFrameReader(ImageFormat format, const std::string& path) {
  switch (format) {
    case ImageFormat::Tiff:
      return OpenTiffFrames(path);
    case ImageFormat::Gif:
      return OpenGifFrames(path);
    case ImageFormat::Pcx:
    case ImageFormat::Dcx:
      return OpenPcxFrames(path);
    case ImageFormat::Jpeg:
      return OpenSingleImage<ReadJpegInfo, DecodeJpeg>(path);
    case ImageFormat::Png:
      return OpenSingleImage<ReadPngInfo, DecodePng>(path);
    case ImageFormat::Jp2:
    case ImageFormat::J2k:
      return OpenSingleImage<ReadJp2Info, DecodeJp2>(path);
    case ImageFormat::Bmp:
      return OpenSingleImage<ReadBmpInfo, DecodeBmp>(path);
    case ImageFormat::Pxm:
      return OpenSingleImage<ReadPnmInfo, DecodePnm>(path);
    case ImageFormat::Tga:
      return OpenSingleImage<ReadTgaInfo, DecodeTga>(path);
    case ImageFormat::Ico:
    case ImageFormat::Cur:
      return OpenSingleImage<ReadIcoInfo, DecodeIco>(path);
    case ImageFormat::Wbmp:
      return OpenSingleImage<ReadWbmpInfo, DecodeWbmp>(path);
    // Unknown and the formats without a reader (Dicom, Wmf, Emf, CameraRaw, Psd, HdPhoto) land
    // here.
    default:
      return nullptr;
  }
}

ImageInfo ReadImageInfoOrRaise(const std::string& path, int index) {
  // A temporary source: the reader it opens, and any image it could keep, are dropped after this
  // one read.
  return ImageSource(path).ReadInfoOrRaise(index);
}

DecodedImage DecodeImageOrRaise(const std::string& path, int index) {
  return ImageSource(path).DecodeOrRaise(index);
}

std::optional<ImageInfo> ReadImageInfo(const std::string& path, int index) {
  return Guarded([&] { return ReadImageInfoOrRaise(path, index); });
}

std::optional<DecodedImage> DecodeImage(const std::string& path, int index) {
  return Guarded([&] { return DecodeImageOrRaise(path, index); });
}

}  // namespace pagefold
