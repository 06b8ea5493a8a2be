// JPEG files go into the PDF unchanged as DCTDecode streams (ISO 32000-1 7.4.8); only the marker
// segments (ITU-T T.81 annex B) are read, to learn the size and colour model and to make sure the
// file is complete.
#include <cstdint>

#include "checked_math.h"
#include "encoded_image.h"
#include "image_file.h"

namespace pagefold::pdflib {
namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp14 = 0xEE;

struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  bool adobeMarker = false;
};

bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Baseline, extended and progressive Huffman frames: what every PDF reader's DCT decoder takes.
bool IsSupportedFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xC2;
}

bool IsOtherFrame(std::uint8_t marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Skips entropy-coded data after a scan header and stops at the next marker that is not a
// restart marker or a stuffed zero, leaving the reader on its 0xFF.
void SkipEntropyCodedData(ByteReader& reader) {
  while (true) {
    if (reader.U8() != 0xFF) {
      continue;
    }
    std::uint8_t next = reader.U8();
    while (next == 0xFF) {
      next = reader.U8();
    }
    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
      reader.Seek(reader.Position() - 2);
      return;
    }
  }
}

void ReadFrameHeader(ByteReader& segment, std::uint8_t marker, JpegFrame& frame) {
  if (!IsSupportedFrame(marker)) {
    segment.Fail("uses a JPEG coding process that PDF readers do not decode");
  }
  if (segment.U8() != 8) {
    segment.Fail("has a sample precision other than 8 bits");
  }
  frame.height = segment.U16();
  frame.width = segment.U16();
  frame.components = segment.U8();
  if (frame.width == 0 || frame.height == 0) {
    segment.Fail("has no size in its frame header");
  }
  if (frame.components != 1 && frame.components != 3 && frame.components != 4) {
    segment.Fail("has " + std::to_string(frame.components) + " colour components");
  }
}

JpegFrame ParseJpeg(std::string_view bytes, const std::string& path) {
  ByteReader reader(bytes, "the JPEG file", path);
  if (reader.U8() != 0xFF || reader.U8() != kSoi) {
    reader.Fail("is not a JPEG file");
  }
  JpegFrame frame;
  bool haveFrame = false;
  while (true) {
    if (reader.U8() != 0xFF) {
      reader.Fail("has a damaged marker structure");
    }
    std::uint8_t marker = reader.U8();
    while (marker == 0xFF) {
      marker = reader.U8();
    }
    if (marker == kEoi) {
      break;
    }
    if (IsStandalone(marker)) {
      continue;
    }
    const std::uint16_t length = reader.U16();
    if (length < 2) {
      reader.Fail("has a damaged marker segment");
    }
    ByteReader segment(reader.Bytes(length - 2u), "the JPEG file", path);
    if (IsSupportedFrame(marker) || IsOtherFrame(marker)) {
      if (haveFrame) {
        reader.Fail("has more than one frame");
      }
      ReadFrameHeader(segment, marker, frame);
      haveFrame = true;
    } else if (marker == kApp14 && segment.Remaining() >= 5 && segment.Bytes(5) == "Adobe") {
      frame.adobeMarker = true;
    } else if (marker == kSos) {
      if (!haveFrame) {
        reader.Fail("has a scan before its frame header");
      }
      SkipEntropyCodedData(reader);
    }
  }
  if (!haveFrame) {
    reader.Fail("has no frame header");
  }
  return frame;
}

}  // namespace

EncodedImage LoadJpegImage(const std::string& path) {
  std::string bytes = ReadWholeFile(path, kMaxDecodedBytes);
  const JpegFrame frame = ParseJpeg(bytes, path);
  if (frame.width > kMaxImageSide || frame.height > kMaxImageSide) {
    throw PdfError("the JPEG file '" + path + "' is too large");
  }
  ImageStream stream;
  stream.rows = frame.height;
  stream.entries = "/BitsPerComponent 8/Filter/DCTDecode";
  switch (frame.components) {
    case 1:
      stream.entries += "/ColorSpace/DeviceGray";
      break;
    case 3:
      stream.entries += "/ColorSpace/DeviceRGB";
      break;
    default:
      stream.entries += "/ColorSpace/DeviceCMYK";
      // Adobe applications write CMYK JPEG inverted and mark it with APP14; the Decode array
      // turns the samples back, as readers expect for such files.
      if (frame.adobeMarker) {
        stream.entries += "/Decode[1 0 1 0 1 0 1 0]";
      }
      break;
  }
  stream.data = std::move(bytes);
  EncodedImage image;
  image.width = frame.width;
  image.height = frame.height;
  image.streams.push_back(std::move(stream));
  return image;
}

}  // namespace pagefold::pdflib
