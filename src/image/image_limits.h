#pragma once

#include <cstdint>

namespace pagefold {

// Limits against decompression bombs, checked before any pixel buffer is allocated. An A0 page
// at 600 dpi (about 20000 x 28000) still fits; a header that claims more is refused.
inline constexpr std::int64_t kMaxImageDimension = 100'000;
inline constexpr std::int64_t kMaxImagePixels = 600'000'000;
inline constexpr std::int64_t kMaxBitmapBytes = std::int64_t{2} << 30;

// Limits on the work a JPEG file can ask for. A progressive file holds any number of scans, and
// each scan goes over every block of the components it covers, however few bytes it takes (a
// run of zeros costs Huffman coding two bytes for thousands of blocks, arithmetic coding none),
// so a few kilobytes could ask for hours. Encoders write about a dozen scans that together go
// over the image some five to ten times. Passes are counted in blocks: a scan of one component
// of three is a third of a pass.
inline constexpr int kMaxJpegScans = 500;
inline constexpr int kMaxJpegScanPasses = 32;
// APP1 segments kept for the EXIF resolution; further ones are skipped unread.
inline constexpr int kMaxJpegExifSegments = 4;

// Resolutions outside 1..kMaxDpi are treated as not recorded.
inline constexpr std::int32_t kMaxDpi = 100'000;

}  // namespace pagefold
