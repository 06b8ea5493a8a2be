/*
 * Codes a bitmap against a reference bitmap one pixel at a time, in raster order. For each pixel,
 * EncodeWith builds a context number from the template's offsets: first the coded-neighbour
 * offsets, then the reference offsets, one bit each in table order. The pixel is then passed to
 * the MQ coder under that context's state. Encode picks the tables by the template number fixed at
 * construction, and the context states carry over between calls.
 */
#include "jbig2/refinement_region_coder.h"

#include <stdexcept>

namespace pagefold::jbig2 {
namespace {

struct Offset {
  std::int32_t dx, dy;
};

// The templates of 6.3.5.3 (Figures 12 and 13). No pseudo-pixel shares the contexts, so any
// one-to-one numbering of the neighbourhoods codes the same; each pixel takes the next bit.
constexpr Offset kCoded0[] = {{0, -1}, {1, -1}, {-1, 0}, {-1, -1}};
constexpr Offset kReference0[] = {{0, -1}, {1, -1}, {-1, 0}, {0, 0},  {1, 0},
                                  {-1, 1}, {0, 1},  {1, 1},  {-1, -1}};
constexpr Offset kCoded1[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
constexpr Offset kReference1[] = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Template offsets reach one pixel past either edge (for example x = 0 with dx = -1), so such
// lookups must yield 0 rather than read outside the bitmap.
inline std::uint32_t PixelAt(const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) {
    return 0;
  }
  return bitmap.IsBlack(x, y) ? 1u : 0u;
}

template <std::size_t CodedCount, std::size_t ReferenceCount>
void EncodeWith(MqEncoder& coder, std::vector<MqContext>& contexts, const BilevelBitmap& bitmap,
                const BilevelBitmap& reference, std::int32_t referenceDx, std::int32_t referenceDy,
                const Offset (&coded)[CodedCount], const Offset (&referenced)[ReferenceCount]) {
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      std::uint32_t context = 0;
      for (const Offset& offset : coded) {
        context = (context << 1) | PixelAt(bitmap, x + offset.dx, y + offset.dy);
      }
      // The reference's top-left pixel sits at (referenceDx, referenceDy), so with referenceDx = 2
      // the coded pixel x = 2 lines up with reference column 0.
      const std::int32_t rx = x - referenceDx;
      const std::int32_t ry = y - referenceDy;
      for (const Offset& offset : referenced) {
        context = (context << 1) | PixelAt(reference, rx + offset.dx, ry + offset.dy);
      }
      coder.Encode(contexts[context], bitmap.IsBlack(x, y) ? 1 : 0);
    }
  }
}

}  // namespace

// Template 0 has 4 + 9 = 13 context bits, so 1 << 13 = 8192 states covers its largest context,
// 8191. Template 1's 10 bits use only the first 1024.
RefinementRegionCoder::RefinementRegionCoder(int templateNumber)
    : templateNumber_(templateNumber), contexts_(1 << 13) {
  if (templateNumber != 0 && templateNumber != 1) {
    throw std::invalid_argument("refinement templates are numbered 0 and 1");
  }
}

void RefinementRegionCoder::Encode(MqEncoder& coder, const BilevelBitmap& bitmap,
                                   const BilevelBitmap& reference, std::int32_t referenceDx,
                                   std::int32_t referenceDy) {
  if (templateNumber_ == 0) {
    EncodeWith(coder, contexts_, bitmap, reference, referenceDx, referenceDy, kCoded0, kReference0);
  } else {
    EncodeWith(coder, contexts_, bitmap, reference, referenceDx, referenceDy, kCoded1, kReference1);
  }
}

}  // namespace pagefold::jbig2
