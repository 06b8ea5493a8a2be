/*
 * Reads the horizontal and vertical resolution from the first directory of a TIFF-structured block
 * and turns them into dots per inch. TiffBlockReader does byte-order-aware reads but no bounds
 * checks, so each caller passes Has first. ExifResolution walks the directory entries, RationalAt
 * turns a rational entry into a value, and DpiInUnit converts that value by the unit found.
 */
#include "image/exif_resolution.h"

#include <limits>

#include "image/recorded_dpi.h"

namespace pagefold {
namespace {

// TIFF 6.0 section 2: byte order mark, 42, offset of the first directory; 12-byte entries.
constexpr std::uint16_t kXResolutionTag = 0x011A;
constexpr std::uint16_t kYResolutionTag = 0x011B;
constexpr std::uint16_t kResolutionUnitTag = 0x0128;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kRationalType = 5;
constexpr std::uint16_t kUnitInch = 2;
constexpr std::uint16_t kUnitCentimetre = 3;

class TiffBlockReader {
 public:
  TiffBlockReader(std::span<const std::uint8_t> bytes, bool bigEndian)
      : bytes_(bytes), bigEndian_(bigEndian) {}

  // Written as a subtraction so offset plus size cannot overflow: with 100 bytes, offset 96 and
  // size 8 gives 8 <= 4, false.
  bool Has(std::size_t offset, std::size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(bigEndian_ ? (bytes_[at] << 8) | bytes_[at + 1]
                                                 : bytes_[at] | (bytes_[at + 1] << 8));
  }
  // Each half is already in the block's byte order; little-endian bytes 01 02 03 04 give halves
  // 0x0201 and 0x0403, joined as 0x04030201.
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t first = U16(at);
    const std::uint32_t second = U16(at + 2);
    return bigEndian_ ? (first << 16) | second : (second << 16) | first;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

// An entry holds its type at +2 and a value offset at +8, counted from the block's start; the
// rational there is numerator then denominator, so 300 over 1 yields 300.0. NaN marks a wrong
// type, an out-of-range offset or a zero denominator.
double RationalAt(const TiffBlockReader& reader, std::size_t entry) {
  if (reader.U16(entry + 2) != kRationalType) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::uint32_t offset = reader.U32(entry + 8);
  if (!reader.Has(offset, 8)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::uint32_t denominator = reader.U32(offset + 4);
  if (denominator == 0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return static_cast<double>(reader.U32(offset)) / denominator;
}

std::optional<std::int32_t> DpiInUnit(double value, std::uint16_t unit) {
  switch (unit) {
    case kUnitInch:
      return UsableDpi(value);
    case kUnitCentimetre:
      return UsableDpi(value * kCentimetresPerInch);
    default:  // no unit: an aspect ratio only
      return std::nullopt;
  }
}

}  // namespace

std::optional<Resolution> ExifResolution(std::span<const std::uint8_t> tiffBlock) {
  if (tiffBlock.size() < 8) {
    return std::nullopt;
  }
  const bool bigEndian = tiffBlock[0] == 'M' && tiffBlock[1] == 'M';
  const bool littleEndian = tiffBlock[0] == 'I' && tiffBlock[1] == 'I';
  if (!bigEndian && !littleEndian) {
    return std::nullopt;
  }
  const TiffBlockReader reader(tiffBlock, bigEndian);
  if (reader.U16(2) != 42) {
    return std::nullopt;
  }
  // The directory offset counts from the block's first byte, the byte-order mark.
  const std::uint32_t directory = reader.U32(4);
  if (!reader.Has(directory, 2)) {
    return std::nullopt;
  }
  const std::uint16_t entries = reader.U16(directory);
  double x = std::numeric_limits<double>::quiet_NaN();
  double y = std::numeric_limits<double>::quiet_NaN();
  std::uint16_t unit = kUnitInch;  // the TIFF default
  for (std::uint16_t i = 0; i < entries; ++i) {
    // Entries follow the 2-byte count; a directory cut short ends the scan and keeps what was
    // already found.
    const std::size_t entry = directory + 2 + std::size_t{12} * i;
    if (!reader.Has(entry, 12)) {
      break;
    }
    // A repeated tag overwrites the earlier value.
    switch (reader.U16(entry)) {
      case kXResolutionTag:
        x = RationalAt(reader, entry);
        break;
      case kYResolutionTag:
        y = RationalAt(reader, entry);
        break;
      case kResolutionUnitTag:
        // A short value sits in the first two bytes of the value field; a unit of any other type
        // leaves inches in force.
        if (reader.U16(entry + 2) == kShortType) {
          unit = reader.U16(entry + 8);
        }
        break;
      default:
        break;
    }
  }
  const std::optional<std::int32_t> dpiX = DpiInUnit(x, unit);
  const std::optional<std::int32_t> dpiY = DpiInUnit(y, unit);
  // One usable axis is enough; the other takes kDefaultDpi.
  if (!dpiX && !dpiY) {
    return std::nullopt;
  }
  return Resolution{dpiX.value_or(kDefaultDpi), dpiY.value_or(kDefaultDpi)};
}

}  // namespace pagefold
