#include "jbig2/lossless_symbols.h"

#include <algorithm>

#include "jbig2/generic_region_segment.h"
#include "jbig2/page_components.h"
#include "jbig2/symbol_classifier.h"
#include "jbig2/symbol_dictionary_segment.h"
#include "jbig2/text_region_segment.h"

namespace pagefold::jbig2 {
namespace {

// ORs `bitmap` onto `canvas` with its top-left pixel at (x, y), clipped to the canvas.
void Draw(BilevelBitmap& canvas, const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y) {
  for (std::int32_t row = 0; row < bitmap.Height(); ++row) {
    const std::int32_t cy = y + row;
    if (cy < 0 || cy >= canvas.Height()) {
      continue;
    }
    for (std::int32_t column = 0; column < bitmap.Width(); ++column) {
      const std::int32_t cx = x + column;
      if (cx >= 0 && cx < canvas.Width() && bitmap.IsBlack(column, row)) {
        canvas.SetBlack(cx, cy, true);
      }
    }
  }
}

// Pixels that differ between `a` at (ax, ay) and `b` at (bx, by), over both frames.
std::int32_t Differences(const BilevelBitmap& a, std::int32_t ax, std::int32_t ay,
                         const BilevelBitmap& b, std::int32_t bx, std::int32_t by) {
  const std::int32_t left = std::min(ax, bx);
  const std::int32_t top = std::min(ay, by);
  const std::int32_t right = std::max(ax + a.Width(), bx + b.Width());
  const std::int32_t bottom = std::max(ay + a.Height(), by + b.Height());
  const auto at = [](const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height() && bitmap.IsBlack(x, y);
  };
  std::int32_t count = 0;
  for (std::int32_t y = top; y < bottom; ++y) {
    for (std::int32_t x = left; x < right; ++x) {
      count += at(a, x - ax, y - ay) != at(b, x - bx, y - by) ? 1 : 0;
    }
  }
  return count;
}

std::int32_t BlackCount(const BilevelBitmap& bitmap) {
  std::int32_t count = 0;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      count += bitmap.IsBlack(x, y) ? 1 : 0;
    }
  }
  return count;
}

// A refinement costs about a bit or two per differing pixel and little elsewhere; a symbol of its
// own costs about a bit per edge pixel. Past this share of differing pixels a copy is coded as a
// new symbol.
constexpr double kMostDifferingShare = 0.5;

struct LosslessInstances {
  std::vector<BilevelBitmap> symbols;
  std::vector<SymbolInstance> instances;
  // Per instance, the exact bitmap to refine its symbol to; null where the symbol is exact.
  std::vector<const BilevelBitmap*> refineTo;
  std::vector<std::int32_t> x;
  std::vector<std::int32_t> y;
};

LosslessInstances PlanInstances(SymbolPage& classified, const std::vector<Component>& candidates,
                                const std::vector<BilevelBitmap>& exact) {
  LosslessInstances plan;
  plan.symbols = std::move(classified.symbols);
  for (const SymbolInstance& instance : classified.instances) {
    const Component& component = candidates[instance.component];
    const BilevelBitmap& target = exact[instance.component];
    const BilevelBitmap& symbol = plan.symbols[instance.symbol];
    const std::int32_t differing =
        Differences(target, component.x, component.y, symbol, instance.x, instance.y);
    if (differing == 0) {
      plan.instances.push_back(instance);
      plan.refineTo.push_back(nullptr);
    } else if (differing <= kMostDifferingShare * BlackCount(target)) {
      plan.instances.push_back(instance);
      plan.refineTo.push_back(&target);
    } else {
      plan.instances.push_back({static_cast<std::uint32_t>(plan.symbols.size()), component.x,
                                component.y, instance.component});
      plan.symbols.push_back(target);
      plan.refineTo.push_back(nullptr);
    }
    plan.x.push_back(component.x);
    plan.y.push_back(component.y);
  }
  return plan;
}

// The smallest rectangle holding every black pixel; nullopt for a white bitmap.
struct Rectangle {
  std::int32_t left, top, right, bottom;
};
std::optional<Rectangle> InkBounds(const BilevelBitmap& bitmap) {
  std::optional<Rectangle> bounds;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      if (!bitmap.IsBlack(x, y)) {
        continue;
      }
      if (!bounds) {
        bounds = Rectangle{x, y, x, y};
      }
      bounds->left = std::min(bounds->left, x);
      bounds->right = std::max(bounds->right, x);
      bounds->bottom = y;
    }
  }
  return bounds;
}

}  // namespace

std::size_t LosslessSymbolSegments::Size() const {
  std::size_t size = dictionary.size() + textRegion.size();
  for (const auto& region : genericRegions) {
    size += region.size();
  }
  return size;
}

std::optional<LosslessSymbolSegments> CodeLosslessSymbols(const BilevelBitmap& page,
                                                          double threshold) {
  PageComponents components = FindPageComponents(page);
  const std::vector<Component> candidates = components.candidates;
  SymbolPage classified = ClassifySymbols(std::move(components), threshold);
  std::vector<BilevelBitmap> exact;
  exact.reserve(candidates.size());
  for (const Component& component : candidates) {
    exact.push_back(component.shape.ToBitmap());
  }

  LosslessSymbolSegments segments;
  BilevelBitmap drawn(page.Width(), page.Height());
  LosslessInstances plan = PlanInstances(classified, candidates, exact);
  if (!plan.symbols.empty()) {
    // With a single symbol the IDs would take zero bits, which not every reader copes with;
    // an unused second symbol avoids that case.
    if (plan.symbols.size() == 1) {
      BilevelBitmap dot(1, 1);
      dot.SetBlack(0, 0, true);
      plan.symbols.push_back(std::move(dot));
    }
    SymbolDictionary dictionary = SymbolDictionaryData(plan.symbols);
    std::vector<const BilevelBitmap*> byId(plan.symbols.size());
    for (std::size_t i = 0; i < plan.symbols.size(); ++i) {
      byId[dictionary.idOf[i]] = &plan.symbols[i];
    }
    std::vector<Refinement> refinements;
    refinements.reserve(plan.instances.size());
    bool anyRefined = false;
    for (std::size_t i = 0; i < plan.instances.size(); ++i) {
      SymbolInstance& instance = plan.instances[i];
      if (plan.refineTo[i] != nullptr) {
        Draw(drawn, *plan.refineTo[i], plan.x[i], plan.y[i]);
        anyRefined = true;
      } else {
        Draw(drawn, plan.symbols[instance.symbol], instance.x, instance.y);
      }
      refinements.push_back({plan.refineTo[i], plan.x[i], plan.y[i]});
      instance.symbol = dictionary.idOf[instance.symbol];
    }
    const auto width = static_cast<std::uint32_t>(page.Width());
    const auto height = static_cast<std::uint32_t>(page.Height());
    segments.dictionary = std::move(dictionary.data);
    segments.textRegion =
        anyRefined ? RefinedTextRegionData(width, height, plan.instances, byId, refinements)
                   : TextRegionData(width, height, plan.instances, byId);
  }
  for (const Leftover& leftover : classified.leftovers) {
    Draw(drawn, leftover.bitmap, leftover.x, leftover.y);
    segments.genericRegions.push_back(GenericRegionData(
        leftover.bitmap, static_cast<std::uint32_t>(leftover.x),
        static_cast<std::uint32_t>(leftover.y), ChooseGenericCoding(leftover.bitmap)));
  }

  // Whatever the pieces miss goes into one more generic region; a piece that draws a pixel the
  // page does not have cannot be taken back under OR.
  BilevelBitmap missing(page.Width(), page.Height());
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    const auto source = page.Row(y);
    const auto pieces = drawn.Row(y);
    const auto out = missing.Row(y);
    for (std::size_t i = 0; i < source.size(); ++i) {
      if ((pieces[i] & ~source[i]) != 0) {
        return std::nullopt;
      }
      out[i] = static_cast<std::uint8_t>(source[i] & ~pieces[i]);
    }
  }
  if (const auto bounds = InkBounds(missing)) {
    BilevelBitmap rest(bounds->right - bounds->left + 1, bounds->bottom - bounds->top + 1);
    for (std::int32_t y = 0; y < rest.Height(); ++y) {
      for (std::int32_t x = 0; x < rest.Width(); ++x) {
        rest.SetBlack(x, y, missing.IsBlack(bounds->left + x, bounds->top + y));
      }
    }
    segments.genericRegions.push_back(
        GenericRegionData(rest, static_cast<std::uint32_t>(bounds->left),
                          static_cast<std::uint32_t>(bounds->top), ChooseGenericCoding(rest)));
  }
  return segments;
}

}  // namespace pagefold::jbig2
