/*
 * Finds the resolution in a JP2 file without decoding it. Jp2Resolution walks the top-level boxes,
 * seeking past their contents, until it reaches 'jp2h'. It reads that box into memory and hands it
 * to ResolutionInHeader. BoxesIn splits both the header and the 'res ' box inside it.
 * ResolutionOfBox turns a 'resc' or 'resd' box's fields into dpi through UsableDpi. A truncated
 * box, a malformed length or reaching the code stream ends the search with nothing.
 */
#include "image/jp2_resolution.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <span>
#include <vector>

#include "image/recorded_dpi.h"

namespace pagefold {
namespace {

// ISO/IEC 15444-1 annex I: a box is LBox (4 bytes, big-endian), TBox (4), and XLBox (8) when
// LBox is 1; LBox 0 runs to the end of the file. The header superbox 'jp2h' precedes the code
// stream and holds the resolution superbox 'res '.
constexpr std::uint32_t BoxType(const char (&name)[5]) {
  // The first character lands in the top byte, matching how TBox is read with BigEndian.
  return (std::uint32_t{static_cast<unsigned char>(name[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(name[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(name[2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(name[3])};
}
constexpr std::uint32_t kHeaderBox = BoxType("jp2h");
constexpr std::uint32_t kResolutionBox = BoxType("res ");
constexpr std::uint32_t kCaptureBox = BoxType("resc");
constexpr std::uint32_t kDisplayBox = BoxType("resd");
constexpr std::uint32_t kCodeStreamBox = BoxType("jp2c");
// The header box is read whole, so its size is capped at 1 MiB.
constexpr std::uint64_t kMaxHeaderBoxBytes = 1 << 20;
// This bounds the walk on a file made of many small boxes.
constexpr int kMaxTopLevelBoxes = 1000;

std::uint64_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

struct Box {
  std::uint32_t type = 0;
  std::span<const std::uint8_t> content;
};

// The boxes inside a superbox's content, as far as they are whole.
std::vector<Box> BoxesIn(std::span<const std::uint8_t> bytes) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  // A box needs 8 bytes for LBox and TBox. Subtracting at cannot wrap, because each step moves at
  // by at most the bytes left.
  while (bytes.size() - at >= 8) {
    std::uint64_t length = BigEndian(bytes.data() + at, 4);
    const auto type = static_cast<std::uint32_t>(BigEndian(bytes.data() + at + 4, 4));
    std::size_t headerBytes = 8;
    if (length == 1) {
      if (bytes.size() - at < 16) {
        break;
      }
      length = BigEndian(bytes.data() + at + 8, 8);
      headerBytes = 16;
    } else if (length == 0) {
      // A length of 0 makes the box run to the end of the enclosing content.
      length = bytes.size() - at;
    }
    // A length shorter than its own header, or one running past the end, stops the list; the boxes
    // found before it are kept.
    if (length < headerBytes || length > bytes.size() - at) {
      break;
    }
    boxes.push_back({type, bytes.subspan(at + headerBytes, length - headerBytes)});
    at += length;
  }
  return boxes;
}

// VR_N, VR_D, HR_N, HR_D (2 bytes each), VR_E, HR_E (signed bytes): grid points per metre
// are N / D * 10^E.
std::optional<Resolution> ResolutionOfBox(std::span<const std::uint8_t> content) {
  if (content.size() < 10) {
    return std::nullopt;
  }
  const auto perMetre = [&](std::size_t numerator, std::size_t exponent) {
    const auto n = static_cast<double>(BigEndian(content.data() + numerator, 2));
    const auto d = static_cast<double>(BigEndian(content.data() + numerator + 2, 2));
    const auto e = static_cast<std::int8_t>(content[exponent]);
    // A zero denominator yields NaN instead of a division by zero.
    return d == 0 ? std::nan("") : n / d * std::pow(10.0, e);
  };
  // The vertical fields come first in the box. Example: N = 300, D = 254, E = 4 gives 300 / 254 *
  // 10^4 ≈ 11811 points per metre, which times the metres in an inch is 300 dpi.
  const auto dpiY = UsableDpi(perMetre(0, 8) * kMetresPerInch);
  const auto dpiX = UsableDpi(perMetre(4, 9) * kMetresPerInch);
  if (!dpiX && !dpiY) {
    return std::nullopt;
  }
  // If only one axis is usable, the other axis takes kDefaultDpi.
  return Resolution{dpiX.value_or(kDefaultDpi), dpiY.value_or(kDefaultDpi)};
}

std::optional<Resolution> ResolutionInHeader(std::span<const std::uint8_t> header) {
  for (const Box& box : BoxesIn(header)) {
    if (box.type != kResolutionBox) {
      continue;
    }
    std::optional<Resolution> display;
    for (const Box& inner : BoxesIn(box.content)) {
      // The first usable capture box is returned at once. A capture box that is not usable falls
      // through to any display box.
      if (inner.type == kCaptureBox) {
        if (auto capture = ResolutionOfBox(inner.content)) {
          return capture;
        }
      } else if (inner.type == kDisplayBox) {
        // If there are several display boxes, the last one read wins.
        display = ResolutionOfBox(inner.content);
      }
    }
    // Only the first 'res ' box in the header is examined.
    return display;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Resolution> Jp2Resolution(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  for (int boxes = 0; in && boxes < kMaxTopLevelBoxes; ++boxes) {
    std::uint8_t head[16];
    // A short read at the end of the file gives nothing.
    if (!in.read(reinterpret_cast<char*>(head), 8)) {
      return std::nullopt;
    }
    std::uint64_t length = BigEndian(head, 4);
    const auto type = static_cast<std::uint32_t>(BigEndian(head + 4, 4));
    std::uint64_t headerBytes = 8;
    if (length == 1) {
      if (!in.read(reinterpret_cast<char*>(head + 8), 8)) {
        return std::nullopt;
      }
      length = BigEndian(head + 8, 8);
      headerBytes = 16;
    }
    // Reaching the code stream, or a box that runs to the end of the file, means no header box can
    // follow.
    if (type == kCodeStreamBox || length == 0 || length < headerBytes) {
      return std::nullopt;  // the header box comes before the code stream
    }
    const std::uint64_t contentBytes = length - headerBytes;
    if (type == kHeaderBox) {
      if (contentBytes > kMaxHeaderBoxBytes) {
        return std::nullopt;
      }
      std::vector<std::uint8_t> content(contentBytes);
      if (!in.read(reinterpret_cast<char*>(content.data()),
                   static_cast<std::streamsize>(content.size()))) {
        return std::nullopt;
      }
      return ResolutionInHeader(content);
    }
    // A skip too large to express as a stream offset is treated as a malformed file.
    if (contentBytes > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) {
      return std::nullopt;
    }
    // Seeking past the end makes the next read fail, which ends the walk with nothing.
    in.seekg(static_cast<std::streamoff>(contentBytes), std::ios::cur);
  }
  return std::nullopt;
}

}  // namespace pagefold
