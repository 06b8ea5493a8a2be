#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/bitmap.h"
#include "image/image_info.h"

// One reader per file format. Each raises ImageReadError (or ImageLimitError) on any failure
// and never lets a C library's error cross back into our frames. ReadInfo reads headers only.
namespace pagefold {

struct FormatReader {
  ImageInfo (*readInfo)(const std::string& path, int index);
  DecodedImage (*decode)(const std::string& path, int index);
};

// The reader for a recognised format, or nullptr for formats that are not read.
const FormatReader* ReaderFor(ImageFormat format);

// Content recognisers used by DetectImageFormat: the format that the file's first bytes show,
// or Unknown.
ImageFormat FormatOfContent(const std::string& path);

ImageInfo ReadTiffInfo(const std::string& path, int index);
DecodedImage DecodeTiff(const std::string& path, int index);
ImageInfo ReadJpegInfo(const std::string& path, int index);
DecodedImage DecodeJpeg(const std::string& path, int index);
ImageInfo ReadPngInfo(const std::string& path, int index);
DecodedImage DecodePng(const std::string& path, int index);
DecodedImage DecodePngFromMemory(std::span<const std::uint8_t> bytes);  // PNG inside an icon
ImageInfo ReadGifInfo(const std::string& path, int index);
DecodedImage DecodeGif(const std::string& path, int index);
ImageInfo ReadJp2Info(const std::string& path, int index);  // JP2 and raw J2K code streams
DecodedImage DecodeJp2(const std::string& path, int index);
ImageInfo ReadBmpInfo(const std::string& path, int index);
DecodedImage DecodeBmp(const std::string& path, int index);
ImageInfo ReadPnmInfo(const std::string& path, int index);
DecodedImage DecodePnm(const std::string& path, int index);
ImageInfo ReadPcxInfo(const std::string& path, int index);  // PCX and multi-page DCX
DecodedImage DecodePcx(const std::string& path, int index);
ImageInfo ReadTgaInfo(const std::string& path, int index);
DecodedImage DecodeTga(const std::string& path, int index);
ImageInfo ReadIcoInfo(const std::string& path, int index);  // ICO and CUR
DecodedImage DecodeIco(const std::string& path, int index);
ImageInfo ReadWbmpInfo(const std::string& path, int index);
DecodedImage DecodeWbmp(const std::string& path, int index);

}  // namespace pagefold
