#include "image/image_reader.h"

#include <new>
#include <stdexcept>
#include <string>

#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_format.h"

namespace pagefold {
namespace {

constexpr FormatReader kTiffReader{ReadTiffInfo, DecodeTiff};
constexpr FormatReader kJpegReader{ReadJpegInfo, DecodeJpeg};
constexpr FormatReader kPngReader{ReadPngInfo, DecodePng};
constexpr FormatReader kGifReader{ReadGifInfo, DecodeGif};
constexpr FormatReader kJp2Reader{ReadJp2Info, DecodeJp2};
constexpr FormatReader kBmpReader{ReadBmpInfo, DecodeBmp};
constexpr FormatReader kPnmReader{ReadPnmInfo, DecodePnm};
constexpr FormatReader kPcxReader{ReadPcxInfo, DecodePcx};
constexpr FormatReader kTgaReader{ReadTgaInfo, DecodeTga};
constexpr FormatReader kIcoReader{ReadIcoInfo, DecodeIco};
constexpr FormatReader kWbmpReader{ReadWbmpInfo, DecodeWbmp};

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

// The result of a raising read, or nothing when it refuses the file.
template <typename Call>
auto Guarded(Call&& call) -> std::optional<decltype(call())> {
  try {
    return call();
  } catch (const ImageReadError&) {
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

}  // namespace

const FormatReader* ReaderFor(ImageFormat format) {
  switch (format) {
    case ImageFormat::Tiff:
      return &kTiffReader;
    case ImageFormat::Jpeg:
      return &kJpegReader;
    case ImageFormat::Png:
      return &kPngReader;
    case ImageFormat::Gif:
      return &kGifReader;
    case ImageFormat::Jp2:
    case ImageFormat::J2k:
      return &kJp2Reader;
    case ImageFormat::Bmp:
      return &kBmpReader;
    case ImageFormat::Pxm:
      return &kPnmReader;
    case ImageFormat::Pcx:
    case ImageFormat::Dcx:
      return &kPcxReader;
    case ImageFormat::Tga:
      return &kTgaReader;
    case ImageFormat::Ico:
    case ImageFormat::Cur:
      return &kIcoReader;
    case ImageFormat::Wbmp:
      return &kWbmpReader;
    default:
      return nullptr;
  }
}

ImageInfo ReadImageInfoOrRaise(const std::string& path, int index) {
  const ImageFormat format = DetectImageFormat(path);
  const FormatReader* reader = ReaderFor(format);
  if (reader == nullptr) {
    // Unrecognised content still has readable "parameters": an unknown format.
    if (format == ImageFormat::Unknown) {
      return ImageInfo{};
    }
    throw ImageReadError(std::string(FormatName(format)) + " files are not read");
  }
  ImageInfo info = Refusing([&] { return reader->readInfo(path, index); });
  info.Format = format;
  return info;
}

DecodedImage DecodeImageOrRaise(const std::string& path, int index) {
  const ImageFormat format = DetectImageFormat(path);
  const FormatReader* reader = ReaderFor(format);
  if (reader == nullptr) {
    throw ImageReadError(format == ImageFormat::Unknown
                             ? std::string("unknown image format")
                             : std::string(FormatName(format)) + " files are not read");
  }
  DecodedImage image = Refusing([&] { return reader->decode(path, index); });
  image.info.Format = format;
  return image;
}

std::optional<ImageInfo> ReadImageInfo(const std::string& path, int index) {
  return Guarded([&] { return ReadImageInfoOrRaise(path, index); });
}

std::optional<DecodedImage> DecodeImage(const std::string& path, int index) {
  return Guarded([&] { return DecodeImageOrRaise(path, index); });
}

}  // namespace pagefold
