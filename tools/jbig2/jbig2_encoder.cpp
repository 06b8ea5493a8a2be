#include "jbig2/jbig2_encoder.h"

#include "jbig2/generic_region_segment.h"
#include "jbig2/segments.h"

namespace pagefold::jbig2 {
namespace {

constexpr std::uint32_t kPageNumber = 1;

// Numbers the segments in order and frames them with the file header, the page information
// and the end-of-page and end-of-file segments.
class FileAssembler {
 public:
  FileAssembler(const BilevelBitmap& page, bool lossless) {
    WriteFileHeader(out_, 1);
    Add(SegmentType::PageInformation,
        PageInformationData({static_cast<std::uint32_t>(page.Width()),
                             static_cast<std::uint32_t>(page.Height()), lossless}));
  }

  std::uint32_t Add(SegmentType type, std::vector<std::uint8_t> data,
                    std::vector<std::uint32_t> referredTo = {}, bool referredToLater = false) {
    Segment segment;
    segment.number = next_++;
    segment.type = type;
    segment.referredTo = std::move(referredTo);
    segment.page = kPageNumber;
    segment.referredToLater = referredToLater;
    segment.data = std::move(data);
    WriteSegment(out_, segment);
    return segment.number;
  }

  std::vector<std::uint8_t> Finish() {
    Add(SegmentType::EndOfPage, {});
    Segment end;
    end.number = next_++;
    end.type = SegmentType::EndOfFile;
    WriteSegment(out_, end);
    return out_.Take();
  }

 private:
  ByteWriter out_;
  std::uint32_t next_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeJbig2File(const BilevelBitmap& page,
                                          const EncoderOptions& options) {
  (void)options;
  FileAssembler file(page, true);
  file.Add(SegmentType::ImmediateLosslessGenericRegion, GenericRegionData(page, 0, 0));
  return file.Finish();
}

}  // namespace pagefold::jbig2
