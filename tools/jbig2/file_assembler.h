#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/byte_writer.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {

// Numbers the segments in order and frames every page with its page information and end of
// page, all in one file with a header for `pageCount` pages and an end-of-file segment.
class FileAssembler {
 public:
  explicit FileAssembler(std::uint32_t pageCount) { WriteFileHeader(out_, pageCount); }

  std::uint32_t Add(SegmentType type, std::vector<std::uint8_t> data,
                    std::vector<std::uint32_t> referredTo = {}, bool referredToLater = false,
                    std::uint8_t referredStillNeeded = 0) {
    Segment segment;
    segment.number = next_++;
    segment.type = type;
    segment.referredTo = std::move(referredTo);
    segment.page = page_;
    segment.referredToLater = referredToLater;
    segment.data = std::move(data);
    WriteSegment(out_, segment, referredStillNeeded);
    return segment.number;
  }

  void BeginPage(const BilevelBitmap& page, bool lossless) {
    ++page_;
    Add(SegmentType::PageInformation,
        PageInformationData({static_cast<std::uint32_t>(page.Width()),
                             static_cast<std::uint32_t>(page.Height()), lossless}));
  }

  void EndPage() { Add(SegmentType::EndOfPage, {}); }

  std::vector<std::uint8_t> Finish() {
    page_ = 0;
    Add(SegmentType::EndOfFile, {});
    return out_.Take();
  }

 private:
  ByteWriter out_;
  std::uint32_t next_ = 0;
  std::uint32_t page_ = 0;  // 0 until the first page begins: segments shared by all pages
};

}  // namespace pagefold::jbig2
