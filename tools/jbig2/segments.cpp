#include "jbig2/segments.h"

#include <stdexcept>

namespace pagefold::jbig2 {

void WriteFileHeader(ByteWriter& out, std::uint32_t pageCount) {
  for (std::uint8_t byte : {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A}) {
    out.U8(byte);
  }
  // Bit 0 set: sequential organisation; bit 1 clear: the number of pages follows.
  out.U8(0x01);
  out.U32(pageCount);
}

void WriteSegment(ByteWriter& out, const Segment& segment, std::uint8_t referredStillNeeded) {
  if (segment.referredTo.size() > 4 || (referredStillNeeded >> segment.referredTo.size()) != 0) {
    throw std::logic_error("segment header form not supported");
  }
  out.U32(segment.number);
  // Flags: the type in bits 0-5; bit 6 set for a four-byte page association.
  const bool longPage = segment.page > 255;
  out.U8(
      static_cast<std::uint8_t>(static_cast<std::uint8_t>(segment.type) | (longPage ? 0x40 : 0)));
  // Short form of the referred-to count (7.2.4). Bit 0 retains this segment for a later one,
  // bit i + 1 the i-th referred-to segment.
  out.U8(static_cast<std::uint8_t>((segment.referredTo.size() << 5) | (referredStillNeeded << 1) |
                                   (segment.referredToLater ? 1 : 0)));
  for (std::uint32_t referred : segment.referredTo) {
    // 7.2.5: the size of referred-to numbers follows this segment's own number.
    if (segment.number <= 256) {
      out.U8(static_cast<std::uint8_t>(referred));
    } else if (segment.number <= 65536) {
      out.U16(static_cast<std::uint16_t>(referred));
    } else {
      out.U32(referred);
    }
  }
  if (longPage) {
    out.U32(segment.page);
  } else {
    out.U8(static_cast<std::uint8_t>(segment.page));
  }
  out.U32(static_cast<std::uint32_t>(segment.data.size()));
  out.Bytes(segment.data);
}

std::vector<std::uint8_t> PageInformationData(const PageInformation& page) {
  ByteWriter out;
  out.U32(page.width);
  out.U32(page.height);
  out.U32(0);  // X resolution, filled in by the caller
  out.U32(0);  // Y resolution, filled in by the caller
  // Page flags: bit 0 "eventually lossless"; default pixel 0 and default operator OR.
  out.U8(page.lossless ? 0x01 : 0x00);
  out.U16(0);  // not striped
  return out.Take();
}

void WriteRegionInformation(ByteWriter& out, const RegionPlacement& region) {
  out.U32(region.width);
  out.U32(region.height);
  out.U32(region.x);
  out.U32(region.y);
  out.U8(0);  // external combination operator OR
}

}  // namespace pagefold::jbig2
