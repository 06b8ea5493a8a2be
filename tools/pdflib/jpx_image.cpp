// JPEG 2000 files (JP2, ISO/IEC 15444-1 annex I) go into the PDF unchanged as JPXDecode streams
// (ISO 32000-1 7.4.9). The colour space and bit depth are left to the file itself, as that
// section allows; the boxes are walked only to find the size and to make sure nothing is cut off.
#include <cstdint>
#include <optional>

#include "checked_math.h"
#include "encoded_image.h"
#include "image_file.h"

namespace pagefold::pdflib {
namespace {

constexpr std::string_view kSignatureBox("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12);

struct Box {
  std::string type;
  std::string_view contents;
};

// Reads one box header and returns the box; the reader ends up after the box.
Box ReadBox(ByteReader& reader) {
  const std::uint32_t length = reader.U32();
  Box box;
  box.type = std::string(reader.Bytes(4));
  std::uint64_t contentLength = 0;
  if (length == 0) {
    contentLength = reader.Remaining();
  } else if (length == 1) {
    const std::uint64_t extended = reader.U64();
    if (extended < 16) {
      reader.Fail("has a damaged box header");
    }
    contentLength = extended - 16;
  } else {
    if (length < 8) {
      reader.Fail("has a damaged box header");
    }
    contentLength = length - 8u;
  }
  box.contents = reader.Bytes(contentLength);
  return box;
}

struct JpxSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The image and tile size marker right after the start of codestream (15444-1 A.5.1).
JpxSize ReadCodestreamSize(std::string_view codestream, const std::string& path) {
  ByteReader reader(codestream, "the JPEG 2000 file", path);
  if (reader.U16() != 0xFF4F || reader.U16() != 0xFF51) {
    reader.Fail("has no valid codestream");
  }
  reader.U16();  // Lsiz
  reader.U16();  // Rsiz
  const std::uint32_t xsiz = reader.U32();
  const std::uint32_t ysiz = reader.U32();
  const std::uint32_t xosiz = reader.U32();
  const std::uint32_t yosiz = reader.U32();
  if (xosiz >= xsiz || yosiz >= ysiz) {
    reader.Fail("has an empty image area");
  }
  // A complete codestream ends with the end of codestream marker.
  if (codestream.size() < 2 ||
      static_cast<std::uint8_t>(codestream[codestream.size() - 2]) != 0xFF ||
      static_cast<std::uint8_t>(codestream.back()) != 0xD9) {
    reader.Fail("is truncated");
  }
  return {xsiz - xosiz, ysiz - yosiz};
}

}  // namespace

EncodedImage LoadJpxImage(const std::string& path) {
  std::string bytes = ReadWholeFile(path, kMaxDecodedBytes);
  ByteReader reader(bytes, "the JPEG 2000 file", path);
  if (bytes.compare(0, kSignatureBox.size(), kSignatureBox) != 0) {
    reader.Fail("is not a JP2 file");
  }
  std::optional<JpxSize> header;
  std::optional<JpxSize> codestream;
  while (!reader.AtEnd()) {
    const Box box = ReadBox(reader);
    if (box.type == "jp2h") {
      ByteReader inner(box.contents, "the JPEG 2000 file", path);
      while (!inner.AtEnd()) {
        const Box child = ReadBox(inner);
        if (child.type == "ihdr") {
          ByteReader ihdr(child.contents, "the JPEG 2000 file", path);
          const std::uint32_t height = ihdr.U32();
          const std::uint32_t width = ihdr.U32();
          header = JpxSize{width, height};
        }
      }
    } else if (box.type == "jp2c" && !codestream) {
      codestream = ReadCodestreamSize(box.contents, path);
    }
  }
  if (!header || !codestream) {
    reader.Fail(header ? "has no codestream" : "has no image header");
  }
  if (header->width != codestream->width || header->height != codestream->height) {
    reader.Fail("has an image header that disagrees with its codestream");
  }
  if (header->width > kMaxImageSide || header->height > kMaxImageSide) {
    reader.Fail("is too large");
  }
  ImageStream stream;
  stream.rows = header->height;
  stream.entries = "/Filter/JPXDecode";
  stream.data = std::move(bytes);
  EncodedImage image;
  image.width = header->width;
  image.height = header->height;
  image.streams.push_back(std::move(stream));
  return image;
}

}  // namespace pagefold::pdflib
