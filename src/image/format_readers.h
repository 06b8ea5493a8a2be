#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "image/bitmap.h"
#include "image/image_info.h"

// One reader per file format. Each raises ImageReadError (or ImageLimitError) on any failure
// and never lets a C library's error cross back into our frames. Reading the parameters reads
// headers only.
namespace pagefold {

// The images (frames, pages) of one file, read through one reader for as long as it lives.
class FrameReader {
 public:
  virtual ~FrameReader() = default;

  virtual ImageInfo ReadInfo(int index) = 0;
  virtual DecodedImage Decode(int index) = 0;
};

// The reader of a recognised format over the file at `path`, or nullptr for formats that are
// not read.
std::unique_ptr<FrameReader> OpenFrameReader(ImageFormat format, const std::string& path);

// Content recognisers used by DetectImageFormat: the format that the file's first bytes show,
// or Unknown.
ImageFormat FormatOfContent(const std::string& path);

// Multi-image formats keep their file open and read on from the image last read, so that a
// file's images are read in one pass when they are asked for in order.
std::unique_ptr<FrameReader> OpenTiffFrames(const std::string& path);
std::unique_ptr<FrameReader> OpenGifFrames(const std::string& path);
std::unique_ptr<FrameReader> OpenPcxFrames(const std::string& path);  // PCX and multi-page DCX

// Single-image formats, read by path; they ignore the index.
ImageInfo ReadJpegInfo(const std::string& path, int index);
DecodedImage DecodeJpeg(const std::string& path, int index);
ImageInfo ReadPngInfo(const std::string& path, int index);
DecodedImage DecodePng(const std::string& path, int index);
DecodedImage DecodePngFromMemory(std::span<const std::uint8_t> bytes);  // PNG inside an icon
ImageInfo ReadJp2Info(const std::string& path, int index);  // JP2 and raw J2K code streams
DecodedImage DecodeJp2(const std::string& path, int index);
ImageInfo ReadBmpInfo(const std::string& path, int index);
DecodedImage DecodeBmp(const std::string& path, int index);
ImageInfo ReadPnmInfo(const std::string& path, int index);
DecodedImage DecodePnm(const std::string& path, int index);
ImageInfo ReadTgaInfo(const std::string& path, int index);
DecodedImage DecodeTga(const std::string& path, int index);
ImageInfo ReadIcoInfo(const std::string& path, int index);  // ICO and CUR
DecodedImage DecodeIco(const std::string& path, int index);
ImageInfo ReadWbmpInfo(const std::string& path, int index);
DecodedImage DecodeWbmp(const std::string& path, int index);

}  // namespace pagefold
