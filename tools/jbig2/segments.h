#pragma once

#include <cstdint>
#include <vector>

#include "jbig2/byte_writer.h"

namespace pagefold::jbig2 {

// Segment types used here (T.88 7.3).
enum class SegmentType : std::uint8_t {
  SymbolDictionary = 0,
  ImmediateTextRegion = 6,
  ImmediateGenericRegion = 38,
  ImmediateLosslessGenericRegion = 39,
  PageInformation = 48,
  EndOfPage = 49,
  EndOfFile = 51,
};

struct Segment {
  std::uint32_t number = 0;
  SegmentType type = SegmentType::EndOfFile;
  std::vector<std::uint32_t> referredTo;  // at most four
  std::uint32_t page = 0;                 // 0: not associated with a page
  bool referredToLater = false;           // a later segment refers to this one
  std::vector<std::uint8_t> data;
};

// The file header of T.88 D.4: ID string, flags for sequential organisation with a known page
// count, and the page count.
void WriteFileHeader(ByteWriter& out, std::uint32_t pageCount);

// One segment header (T.88 7.2) followed by the segment's data. Bit i of `referredStillNeeded`
// set: a segment after this one still refers to the i-th referred-to segment.
void WriteSegment(ByteWriter& out, const Segment& segment, std::uint8_t referredStillNeeded = 0);

// Page information segment data (T.88 7.4.8). Both resolution fields stay 0: the caller fills
// them in after encoding.
struct PageInformation {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool lossless = false;
};
std::vector<std::uint8_t> PageInformationData(const PageInformation& page);

// Region segment information field (T.88 7.4.1) with the OR combination operator.
struct RegionPlacement {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};
void WriteRegionInformation(ByteWriter& out, const RegionPlacement& region);

}  // namespace pagefold::jbig2
