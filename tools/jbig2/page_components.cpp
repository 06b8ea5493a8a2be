#include "jbig2/page_components.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
#include <utility>

#include "jbig2/mark_joiner.h"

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
  BilevelBitmap largeInk(page.Width(), page.Height());
  std::vector<Component> small;
  std::vector<int> smallIndex;
  small.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Box box;
    boxaGetBoxGeometry(boxes.get(), i, &box.x, &box.y, &box.width, &box.height);
    PixPtr pix(pixaGetPix(pixes.get(), i, L_CLONE));
    if (box.width > kMaxGlyphSize || box.height > kMaxGlyphSize) {
      DrawPix(largeInk, pix.get(), box.x, box.y);
      continue;
    }
    small.push_back({box.x, box.y, ShapeOf(pix.get())});
    smallIndex.push_back(i);
  }
  std::vector<SmallInk> smallInk;
  smallInk.reserve(small.size());
  for (const Component& component : small) {
    smallInk.push_back({component.x, component.y, &component.shape});
  }
  LeftoverPlan plan = PlanLeftovers(std::move(largeInk), smallInk);
  result.leftovers = std::move(plan.regions);
  std::vector<Component> kept;
  std::vector<int> keptIndex;
  for (std::size_t i = 0; i < small.size(); ++i) {
    if (!plan.absorbed[i]) {
      kept.push_back(std::move(small[i]));
      keptIndex.push_back(smallIndex[i]);
    }
  }
  std::vector<JoinedComponent> joined = JoinMarks(std::move(kept));
  result.candidateBoxes.reset(boxaCreate(static_cast<int>(joined.size())));
  result.candidatePixes.reset(pixaCreate(static_cast<int>(joined.size())));
  result.candidates.reserve(joined.size());
  for (JoinedComponent& piece : joined) {
    Component& component = piece.component;
    if (piece.parts.size() == 1) {
      const int index = keptIndex[piece.parts.front()];
      boxaAddBox(result.candidateBoxes.get(), boxaGetBox(boxes.get(), index, L_CLONE), L_INSERT);
      pixaAddPix(result.candidatePixes.get(), pixaGetPix(pixes.get(), index, L_CLONE), L_INSERT);
    } else {
      boxaAddBox(
          result.candidateBoxes.get(),
          boxCreate(component.x, component.y, component.shape.Width(), component.shape.Height()),
          L_INSERT);
      pixaAddPix(result.candidatePixes.get(), PixFromBitmap(component.shape.ToBitmap()).release(),
                 L_INSERT);
    }
    result.candidates.push_back(std::move(component));
  }
  return result;
}

}  // namespace pagefold::jbig2
