/*
 * Tells an image file's format from its first 32 bytes and, for formats with weak or no signature,
 * also from its extension. ReadHead fills a Head once. FormatOfHead tries signatures in a fixed
 * order, the exact ones before the heuristic header tests. DetectImageFormat then weighs the
 * content's answer against the extension's.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "image/format_readers.h"
#include "image/image_reader.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

constexpr std::size_t kSniffBytes = 32;

struct Head {
  std::array<std::uint8_t, kSniffBytes> bytes{};
  std::size_t size = 0;

  bool StartsWith(std::string_view magic) const {
    return size >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
  }
  // No bounds check beyond the array; callers test size first.
  std::uint16_t Le16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
  }
};

// A file that cannot be opened or is empty leaves size 0, so every test fails and the result is
// Unknown.
Head ReadHead(const std::string& path) {
  Head head;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    in.read(reinterpret_cast<char*>(head.bytes.data()), kSniffBytes);
    head.size = static_cast<std::size_t>(in.gcount());
  }
  return head;
}

bool LooksLikePcx(const Head& h) {
  // ZSoft header: manufacturer 10, version 0..5, RLE encoding 1, 1/2/4/8 bits per plane.
  return h.size >= 4 && h.bytes[0] == 0x0A && h.bytes[1] <= 5 && h.bytes[2] == 1 &&
         (h.bytes[3] == 1 || h.bytes[3] == 2 || h.bytes[3] == 4 || h.bytes[3] == 8);
}

bool LooksLikeTga(const Head& h) {
  // TGA has no signature; accept only a self-consistent header.
  if (h.size < 18) {
    return false;
  }
  const std::uint8_t colourMapType = h.bytes[1];
  const std::uint8_t imageType = h.bytes[2];
  const std::uint8_t mapEntryBits = h.bytes[7];
  const std::uint8_t depth = h.bytes[16];
  const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                         imageType == 10 || imageType == 11;
  const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  // Colour-mapped types need a map of a known entry size; other types may carry a map or not.
  const bool mapped = imageType == 1 || imageType == 9;
  const bool mapConsistent =
      mapped ? (colourMapType == 1 && (mapEntryBits == 15 || mapEntryBits == 16 ||
                                       mapEntryBits == 24 || mapEntryBits == 32))
             : colourMapType <= 1;
  // Width and height, at offsets 12 and 14, must be non-zero.
  return knownType && knownDepth && mapConsistent && h.Le16(12) > 0 && h.Le16(14) > 0;
}

bool LooksLikeWbmp(const Head& h) {
  // Type 0, fixed header 0, then width and height as multi-byte integers.
  return h.size >= 4 && h.bytes[0] == 0 && h.bytes[1] == 0 && h.bytes[2] != 0;
}

bool LooksLikePnm(const Head& h) {
  return h.size >= 3 && h.bytes[0] == 'P' && h.bytes[1] >= '1' && h.bytes[1] <= '6' &&
         (h.bytes[2] == ' ' || h.bytes[2] == '\t' || h.bytes[2] == '\r' || h.bytes[2] == '\n' ||
          h.bytes[2] == '#');
}

// Formats told by their first two bytes alone, whatever the file's name.
ImageFormat FormatOfLeadingBytes(const Head& h) {
  if (h.StartsWith("II") || h.StartsWith("MM")) {
    return ImageFormat::Tiff;
  }
  if (h.StartsWith("\xFF\xD8")) {
    return ImageFormat::Jpeg;
  }
  if (h.StartsWith("BM")) {
    return ImageFormat::Bmp;
  }
  if (h.StartsWith("\x89\x50")) {
    return ImageFormat::Png;
  }
  return ImageFormat::Unknown;
}

ImageFormat FormatOfHead(const Head& h) {
  if (const ImageFormat leading = FormatOfLeadingBytes(h); leading != ImageFormat::Unknown) {
    return leading;
  }
  if (h.StartsWith("GIF87a") || h.StartsWith("GIF89a")) {
    return ImageFormat::Gif;
  }
  // Signatures with zero bytes get explicit lengths; a string_view built from a bare literal would
  // stop at the first zero byte.
  if (h.StartsWith(std::string_view("\x00\x00\x00\x0CjP  \r\n\x87\n", 12))) {
    return ImageFormat::Jp2;
  }
  if (h.StartsWith("\xFF\x4F\xFF\x51")) {
    return ImageFormat::J2k;
  }
  if (h.StartsWith("\xB1\x68\xDE\x3A")) {
    return ImageFormat::Dcx;
  }
  // ICO and CUR are tried before WBMP, whose test their headers also pass: 00 00 01 00 has two
  // zero bytes and a non-zero third.
  if (h.StartsWith(std::string_view("\x00\x00\x01\x00", 4))) {
    return ImageFormat::Ico;
  }
  if (h.StartsWith(std::string_view("\x00\x00\x02\x00", 4))) {
    return ImageFormat::Cur;
  }
  if (LooksLikePnm(h)) {
    return ImageFormat::Pxm;
  }
  if (LooksLikePcx(h)) {
    return ImageFormat::Pcx;
  }
  if (LooksLikeWbmp(h)) {
    return ImageFormat::Wbmp;
  }
  // TGA comes last, having no signature of its own.
  if (LooksLikeTga(h)) {
    return ImageFormat::Tga;
  }
  return ImageFormat::Unknown;
}

}  // namespace

ImageFormat FormatOfContent(const std::string& path) {
  return FormatOfHead(ReadHead(path));
}

ImageFormat DetectImageFormat(const std::string& path) {
  const Head head = ReadHead(path);
  // Formats with a two-byte signature win even against a contrary extension.
  if (const ImageFormat leading = FormatOfLeadingBytes(head); leading != ImageFormat::Unknown) {
    return leading;
  }
  const ImageFormat content = FormatOfHead(head);
  const ImageFormat named = FormatForExtension(FileExtOf(path));
  // Past those, both content and name must be recognised.
  if (content == ImageFormat::Unknown || named == ImageFormat::Unknown) {
    return ImageFormat::Unknown;
  }
  // Four bytes a TGA header can also form: no id, no colour map, image type 2 and a zero byte give
  // 00 00 02 00, the CUR signature, so the name decides.
  if (content == ImageFormat::Ico || content == ImageFormat::Cur) {
    return named;
  }
  // Several formats have weak or no signatures; a TGA or WBMP header can look like another's.
  if (content != named && named == ImageFormat::Tga && LooksLikeTga(head)) {
    // A TGA with no id, no colour map and image type 3 starts 00 00 03, which the WBMP test
    // claims; the .tga name and a consistent TGA header bring it here.
    return ImageFormat::Tga;
  }
  if (content != named && named == ImageFormat::Wbmp && LooksLikeWbmp(head)) {
    return ImageFormat::Wbmp;
  }
  // Any other disagreement between content and name yields Unknown.
  return content == named ? content : ImageFormat::Unknown;
}

}  // namespace pagefold
