#include "jbig2/page_components.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace pagefold::jbig2 {
namespace {

// Calls `visit(x, y)` for every foreground pixel of a 1 bpp leptonica image.
template <typename Visit>
void ForEachBlackPixel(PIX* pix, Visit visit) {
  const l_uint32* data = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  const int height = static_cast<int>(pixGetHeight(pix));
  for (int y = 0; y < height; ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int w = 0; w < wpl; ++w) {
      std::uint32_t word = row[w];
      while (word != 0) {
        const int lead = std::countl_zero(word);
        visit(w * 32 + lead, y);
        word &= ~(0x80000000u >> lead);
      }
    }
  }
}

GlyphShape ShapeOf(PIX* pix) {
  GlyphShape shape(static_cast<int>(pixGetWidth(pix)), static_cast<int>(pixGetHeight(pix)));
  ForEachBlackPixel(pix, [&](int x, int y) { shape.SetBlack(x, y); });
  shape.Seal();
  return shape;
}

struct Box {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

Leftover CutLeftover(const std::vector<std::pair<Box, PixPtr>>& parts) {
  Leftover leftover;
  if (parts.empty()) {
    return leftover;
  }
  std::int32_t left = std::numeric_limits<std::int32_t>::max();
  std::int32_t top = left;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  for (const auto& [box, pix] : parts) {
    left = std::min(left, box.x);
    top = std::min(top, box.y);
    right = std::max(right, box.x + box.width);
    bottom = std::max(bottom, box.y + box.height);
  }
  leftover.x = left;
  leftover.y = top;
  leftover.bitmap = BilevelBitmap(right - left, bottom - top);
  for (const auto& [box, pix] : parts) {
    ForEachBlackPixel(pix.get(), [&, box = box](int x, int y) {
      leftover.bitmap.SetBlack(box.x - left + x, box.y - top + y, true);
    });
  }
  return leftover;
}

}  // namespace

PageComponents FindPageComponents(const BilevelBitmap& page) {
  PageComponents result;
  result.page = PixFromBitmap(page);
  PIXA* rawPixes = nullptr;
  BoxaPtr boxes(pixConnComp(result.page.get(), &rawPixes, 8));
  PixaPtr pixes(rawPixes);
  if (!boxes || !pixes) {
    throw std::bad_alloc();
  }
  const int count = boxaGetCount(boxes.get());
  result.candidateBoxes.reset(boxaCreate(count));
  result.candidatePixes.reset(pixaCreate(count));
  result.candidates.reserve(static_cast<std::size_t>(count));
  std::vector<std::pair<Box, PixPtr>> tooLarge;
  for (int i = 0; i < count; ++i) {
    Box box;
    boxaGetBoxGeometry(boxes.get(), i, &box.x, &box.y, &box.width, &box.height);
    PixPtr pix(pixaGetPix(pixes.get(), i, L_CLONE));
    if (box.width > kMaxGlyphSize || box.height > kMaxGlyphSize) {
      tooLarge.emplace_back(box, std::move(pix));
      continue;
    }
    result.candidates.push_back({box.x, box.y, ShapeOf(pix.get())});
    boxaAddBox(result.candidateBoxes.get(), boxaGetBox(boxes.get(), i, L_CLONE), L_INSERT);
    pixaAddPix(result.candidatePixes.get(), pix.release(), L_INSERT);
  }
  result.leftover = CutLeftover(tooLarge);
  return result;
}

}  // namespace pagefold::jbig2
