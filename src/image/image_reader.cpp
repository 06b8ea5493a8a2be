#include "image/image_reader.h"

#include <new>

#include "image/format_readers.h"
#include "image/image_errors.h"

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

// Runs one reader call; any failure, out-of-memory included, becomes an empty result.
template <typename Result, typename Call>
std::optional<Result> Guarded(Call&& call) {
  try {
    return call();
  } catch (const ImageReadError&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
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

std::optional<ImageInfo> ReadImageInfo(const std::string& path, int index) {
  const ImageFormat format = DetectImageFormat(path);
  const FormatReader* reader = ReaderFor(format);
  if (reader == nullptr) {
    // Unrecognised content still has readable "parameters": an unknown format.
    if (format == ImageFormat::Unknown) {
      return ImageInfo{};
    }
    return std::nullopt;
  }
  auto info = Guarded<ImageInfo>([&] { return reader->readInfo(path, index); });
  if (info) {
    info->Format = format;
  }
  return info;
}

std::optional<DecodedImage> DecodeImage(const std::string& path, int index) {
  const ImageFormat format = DetectImageFormat(path);
  const FormatReader* reader = ReaderFor(format);
  if (reader == nullptr) {
    return std::nullopt;
  }
  auto image = Guarded<DecodedImage>([&] { return reader->decode(path, index); });
  if (image) {
    image->info.Format = format;
  }
  return image;
}

}  // namespace pagefold
