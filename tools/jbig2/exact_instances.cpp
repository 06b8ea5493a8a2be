/*
 * Decides whether a symbol-coded page can be made pixel-exact by refining at most a given number
 * of instances, and builds those refinements. ExactInstances first probes for instances whose
 * symbol would blacken a white page pixel. It then ORs the leftovers and symbols into one bitmap
 * and XORs it with the page to find the differing pixels. For every instance whose box holds a
 * difference, it crops the page's pixels. A redraw with those crops must then equal the page.
 * RefinementsOf turns the result into refinements that point into it.
 */
#include "jbig2/exact_instances.h"

#include <algorithm>
#include <cstring>

#include "jbig2/bitmap_drawing.h"

namespace pagefold::jbig2 {
namespace {

// Turns `drawn` into the pixels where it differs from `page`; reports whether there are any.
bool KeepDifferences(BilevelBitmap& drawn, const BilevelBitmap& page) {
  std::uint64_t any = 0;
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    const std::uint8_t* source = page.Row(y).data();
    std::uint8_t* row = drawn.Row(y).data();
    // The XOR runs over the full stride, so any set bits past the width count as differences too.
    const std::size_t bytes = drawn.Stride();
    std::size_t i = 0;
    // Eight bytes at a time: this pass covers the whole page.
    for (; i + 8 <= bytes; i += 8) {
      std::uint64_t mine = 0;
      std::uint64_t theirs = 0;
      std::memcpy(&mine, row + i, 8);
      std::memcpy(&theirs, source + i, 8);
      mine ^= theirs;
      any |= mine;
      std::memcpy(row + i, &mine, 8);
    }
    for (; i < bytes; ++i) {
      row[i] ^= source[i];
      any |= row[i];
    }
  }
  return any != 0;
}

void DrawLeftovers(BilevelBitmap& canvas, const std::vector<Leftover>& leftovers) {
  for (const Leftover& leftover : leftovers) {
    Draw(canvas, leftover.bitmap, leftover.x, leftover.y);
  }
}

bool SamePixels(const BilevelBitmap& a, const BilevelBitmap& b) {
  const std::size_t wholeBytes = static_cast<std::size_t>(a.Width() >> 3);
  // Bits past the width are masked out. Width 10 compares one whole byte, then the top two bits
  // through tailMask 0xC0. A width divisible by 8 gives a zero mask and no tail test.
  const auto tailMask = static_cast<std::uint8_t>(0xFF00 >> (a.Width() & 7));
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    const auto rowA = a.Row(y);
    const auto rowB = b.Row(y);
    if (!std::equal(rowA.begin(), rowA.begin() + wholeBytes, rowB.begin()) ||
        (tailMask != 0 && ((rowA[wholeBytes] ^ rowB[wholeBytes]) & tailMask) != 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<PageBox> ComponentBoxes(const PageComponents& components) {
  std::vector<PageBox> boxes;
  boxes.reserve(components.candidates.size());
  for (const Component& component : components.candidates) {
    boxes.push_back({component.x, component.y, component.shape.Width(), component.shape.Height()});
  }
  return boxes;
}

std::optional<std::vector<ExactInstance>> ExactInstances(
    const BilevelBitmap& page, const std::vector<BilevelBitmap>& symbols,
    const std::vector<SymbolInstance>& instances, const std::vector<PageBox>& componentBoxes,
    const std::vector<Leftover>& leftovers, std::size_t maxRefined) {
  // A symbol pixel where the page is white is a difference nothing drawn under OR can hide:
  // pages with more such instances than allowed (scans) are given up before the page is drawn.
  // Clean pages show none among their first instances and go on at once.
  constexpr std::size_t kProbedInstances = 64;
  std::size_t surelyRefined = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const SymbolInstance& instance = instances[i];
    if (DrawsOnWhite(page, symbols[instance.symbol], instance.x, instance.y) &&
        ++surelyRefined > maxRefined) {
      return std::nullopt;
    }
    // This holds right after the 64th instance is checked. If any were found by then, probing goes
    // on over every instance.
    if (i + 1 == kProbedInstances && surelyRefined == 0) {
      break;
    }
  }
  BilevelBitmap differences(page.Width(), page.Height());
  DrawLeftovers(differences, leftovers);
  for (const SymbolInstance& instance : instances) {
    Draw(differences, symbols[instance.symbol], instance.x, instance.y);
  }
  std::vector<ExactInstance> exact(instances.size());
  // differences now holds the XOR of drawn and page pixels. When it is all white, the page is
  // exact and every entry stays empty.
  if (!KeepDifferences(differences, page)) {
    return exact;
  }
  std::size_t refinedCount = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const SymbolInstance& instance = instances[i];
    const BilevelBitmap& symbol = symbols[instance.symbol];
    const PageBox& component = componentBoxes[instance.component];
    // The box joins the symbol's placement with the component's extent, because a difference may
    // lie where either reaches beyond the other. A symbol at (10,5), 8x9, with a component at
    // (9,5), 10x8, gives a box from (9,5) that is 10 wide and 9 high.
    const std::int32_t left = std::min(instance.x, component.x);
    const std::int32_t top = std::min(instance.y, component.y);
    const std::int32_t right = std::max(instance.x + symbol.Width(), component.x + component.width);
    const std::int32_t bottom =
        std::max(instance.y + symbol.Height(), component.y + component.height);
    if (AnyBlackIn(differences, left, top, right - left, bottom - top)) {
      if (++refinedCount > maxRefined) {
        return std::nullopt;
      }
      // The refinement carries the page's pixels over the joined box, placed at the box's corner
      // rather than at the instance's.
      exact[i] = {Crop(page, left, top, right - left, bottom - top), left, top};
    }
  }
  if (refinedCount == 0) {
    // Differences outside every box cannot be refined away.
    return AnyBlackIn(differences, 0, 0, page.Width(), page.Height())
               ? std::nullopt
               : std::optional(std::move(exact));
  }
  // Differences outside every refined box remain, so the redraw with crops in place is compared
  // against the whole page.
  BilevelBitmap redrawn(page.Width(), page.Height());
  DrawLeftovers(redrawn, leftovers);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const SymbolInstance& instance = instances[i];
    // A zero width marks an entry that keeps its symbol.
    if (exact[i].bitmap.Width() > 0) {
      Draw(redrawn, exact[i].bitmap, exact[i].x, exact[i].y);
    } else {
      Draw(redrawn, symbols[instance.symbol], instance.x, instance.y);
    }
  }
  if (!SamePixels(redrawn, page)) {
    return std::nullopt;
  }
  return exact;
}

std::vector<Refinement> RefinementsOf(const std::vector<ExactInstance>& exact) {
  // With no refined instance no list is built, so callers get an empty vector rather than one null
  // entry per instance.
  if (std::ranges::none_of(exact,
                           [](const ExactInstance& own) { return own.bitmap.Width() > 0; })) {
    return {};
  }
  std::vector<Refinement> refinements;
  refinements.reserve(exact.size());
  for (const ExactInstance& own : exact) {
    // These are pointers into `exact`, so the refinements are valid only while that vector is
    // alive and unchanged.
    refinements.push_back({own.bitmap.Width() > 0 ? &own.bitmap : nullptr, own.x, own.y});
  }
  return refinements;
}

}  // namespace pagefold::jbig2
