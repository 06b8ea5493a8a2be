#include "jbig2/symbol_classifier.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "jbig2/glyph_matcher.h"

namespace pagefold::jbig2 {
namespace {

// Leptonica's correction of the threshold for heavy shapes, as it suggests for scanned text.
constexpr float kWeightFactor = 0.5f;
// Room around a representative for members that reach beyond it.
constexpr int kTemplateMargin = 4;
// Largest difference in width or height between classes that may be joined.
constexpr int kJoinSizeSlack = 2;

struct Member {
  std::size_t component = 0;
  Alignment alignment;  // where the member lies on the class's representative
  // Placed by a comparison with the class's drawn bitmap rather than with its representative.
  bool placedOnDrawn = false;
};

struct SymbolClass {
  std::size_t representative = 0;
  std::vector<Member> members;
};

// A class's bitmap and where its top-left corner lies in the representative's coordinates.
struct Template {
  BilevelBitmap bitmap;
  int offsetX = 0;
  int offsetY = 0;
};

std::vector<int> LeptonicaClasses(PageComponents& components, double threshold) {
  const std::size_t count = components.candidates.size();
  ClasserPtr classer(
      jbCorrelationInitWithoutComponents(JB_CONN_COMPS, kMaxGlyphSize + 1, kMaxGlyphSize + 1,
                                         static_cast<float>(threshold), kWeightFactor));
  if (!classer) {
    throw std::runtime_error("the symbol classifier could not be set up");
  }
  // Only the classes are wanted: jbAddPageComponents would also work out every component's
  // corner by correlation against the page, which costs as much again.
  if (jbClassifyCorrelation(classer.get(), components.candidateBoxes.get(),
                            components.candidatePixes.get()) != 0 ||
      numaGetCount(classer->naclass) != static_cast<int>(count)) {
    throw std::runtime_error("the symbol classifier failed");
  }
  std::vector<int> classes(count);
  for (std::size_t i = 0; i < count; ++i) {
    numaGetIValue(classer->naclass, static_cast<int>(i), &classes[i]);
  }
  return classes;
}

// Splits each leptonica class into classes whose members all pass CompareGlyphs against the
// first member. Classes with more members are tried first: most shapes match one of them.
std::vector<SymbolClass> SplitClasses(const std::vector<Component>& components,
                                      const std::vector<int>& proposed) {
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < proposed.size(); ++i) {
    const auto group = static_cast<std::size_t>(proposed[i]);
    if (group >= groups.size()) {
      groups.resize(group + 1);
    }
    groups[group].push_back(i);
  }
  std::vector<SymbolClass> classes;
  for (const std::vector<std::size_t>& group : groups) {
    std::vector<std::size_t> local;  // indices into `classes`, most members first
    for (std::size_t component : group) {
      const GlyphShape& shape = components[component].shape;
      auto home = local.end();
      Alignment alignment;
      for (auto it = local.begin(); it != local.end(); ++it) {
        const GlyphComparison comparison =
            CompareGlyphs(components[classes[*it].representative].shape, shape);
        if (comparison.sameGlyph) {
          home = it;
          alignment = comparison.alignment;
          break;
        }
      }
      if (home == local.end()) {
        classes.push_back({component, {{component, {}}}});
        local.push_back(classes.size() - 1);
        continue;
      }
      classes[*home].members.push_back({component, alignment});
      while (home != local.begin() &&
             classes[*home].members.size() > classes[*(home - 1)].members.size()) {
        std::iter_swap(home, home - 1);
        --home;
      }
    }
  }
  return classes;
}

// Bits of word w of a shape's row that hold columns from .. to-1.
std::uint64_t ColumnMask(int w, int from, int to) {
  const int low = std::clamp(from - w * 64, 0, 64);
  const int high = std::clamp(to - w * 64, 0, 64);
  const std::uint64_t belowHigh = high == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
  const std::uint64_t belowLow = low == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << low) - 1;
  return belowHigh & ~belowLow;
}

// A vote from each black pixel of a member for the pixel of the `width`-wide canvas it falls on,
// its column 0 falling on canvas column `left`. Columns off the canvas are masked off a word at a
// time rather than checked pixel by pixel.
void AddVotes(const GlyphShape& shape, int left, int top, int width, int height,
              std::vector<std::uint16_t>& votes) {
  const int words = (shape.Width() + 63) / 64;
  std::array<std::uint64_t, GlyphShape::kMaxWords> onCanvas{};
  for (int w = 0; w < words; ++w) {
    onCanvas[w] = ColumnMask(w, -left, width - left);
  }
  for (int y = std::max(0, -top); y < std::min(shape.Height(), height - top); ++y) {
    const GlyphShape::Row& row = shape.RowWords(y);
    std::uint16_t* canvasRow = votes.data() + static_cast<std::size_t>(y + top) * width;
    for (int w = 0; w < words; ++w) {
      for (std::uint64_t word = row[w] & onCanvas[w]; word != 0; word &= word - 1) {
        ++canvasRow[w * 64 + std::countr_zero(word) + left];
      }
    }
  }
}

// Whether the shape has black pixels on all four sides of its box, as a component has.
bool FillsItsBox(const GlyphShape& shape) {
  GlyphShape::Row columns{};
  for (int y = 0; y < shape.Height(); ++y) {
    for (int w = 0; w < GlyphShape::kMaxWords; ++w) {
      columns[w] |= shape.RowWords(y)[w];
    }
  }
  auto rowIsBlank = [&](int y) { return shape.RowWords(y) == GlyphShape::Row{}; };
  const int last = shape.Width() - 1;
  return (columns[0] & 1) != 0 && ((columns[last >> 6] >> (last & 63)) & 1) != 0 &&
         !rowIsBlank(0) && !rowIsBlank(shape.Height() - 1);
}

// Whether the majority vote gives back the representative: when more than half of the members
// are copies of it lying where it lies, each of its black pixels wins and no other pixel can, and
// a representative that fills its box is not cropped. Rendered text is mostly such classes, and
// this spares the vote.
bool VoteGivesRepresentative(const SymbolClass& symbolClass,
                             const std::vector<Component>& components) {
  const GlyphShape& representative = components[symbolClass.representative].shape;
  std::size_t copies = 0;
  for (const Member& member : symbolClass.members) {
    if (member.alignment.dx == 0 && member.alignment.dy == 0 &&
        components[member.component].shape.SamePixels(representative)) {
      ++copies;
    }
  }
  return 2 * copies > symbolClass.members.size() && FillsItsBox(representative);
}

// Majority vote of the aligned members; a tie goes to the representative's pixel.
Template MakeTemplate(const SymbolClass& symbolClass, const std::vector<Component>& components) {
  const GlyphShape& representative = components[symbolClass.representative].shape;
  const int width = representative.Width() + 2 * kTemplateMargin;
  const int height = representative.Height() + 2 * kTemplateMargin;
  std::vector<std::uint16_t> votes(static_cast<std::size_t>(width) * height);
  for (const Member& member : symbolClass.members) {
    AddVotes(components[member.component].shape, member.alignment.dx + kTemplateMargin,
             member.alignment.dy + kTemplateMargin, width, height, votes);
  }
  const int voters = static_cast<int>(symbolClass.members.size());
  std::vector<std::uint8_t> black(votes.size(), 0);
  int left = width;
  int top = height;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      const int twice = 2 * votes[at];
      const int repX = x - kTemplateMargin;
      const int repY = y - kTemplateMargin;
      const bool isBlack = twice != voters
                               ? twice > voters
                               : repX >= 0 && repY >= 0 && repX < representative.Width() &&
                                     repY < representative.Height() &&
                                     representative.IsBlack(repX, repY);
      if (isBlack) {
        black[at] = 1;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) {
    return {representative.ToBitmap(), 0, 0};
  }
  Template result{BilevelBitmap(right - left + 1, bottom - top + 1), left - kTemplateMargin,
                  top - kTemplateMargin};
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (black[static_cast<std::size_t>(y) * width + x] != 0) {
        result.bitmap.SetBlack(x - left, y - top, true);
      }
    }
  }
  return result;
}

bool NearlySameSize(const GlyphShape& a, const GlyphShape& b) {
  return std::abs(a.Width() - b.Width()) <= kJoinSizeSlack &&
         std::abs(a.Height() - b.Height()) <= kJoinSizeSlack;
}

// A class together with the bitmap it will be drawn with.
struct DrawnClass {
  SymbolClass symbolClass;
  Template drawn;
  GlyphShape shape;
  bool grown = false;  // members joined since the bitmap was drawn
  // Whether the bitmap came out with the representative's pixels where the representative lies,
  // or as it was before the last redraw: a member placed by comparing it with that same bitmap
  // would be placed alike by comparing it with this one.
  bool drawnAsRepresentative = false;
  bool drawnAsBefore = false;

  DrawnClass(SymbolClass from, const std::vector<Component>& components)
      : symbolClass(std::move(from)) {
    Redraw(components);
  }

  // Where a member lies on the representative, in whose frame the template lies, given where it
  // lies on the drawn bitmap.
  Alignment OnRepresentative(const Alignment& onDrawn) const {
    return {onDrawn.dx + drawn.offsetX, onDrawn.dy + drawn.offsetY};
  }

  void Redraw(const std::vector<Component>& components) {
    const Template before = std::move(drawn);
    const GlyphShape shapeBefore = std::move(shape);
    const GlyphShape& representative = components[symbolClass.representative].shape;
    // A class of one is drawn as its member, whose shape is at hand, and so is a class whose vote
    // would give back its representative.
    if (symbolClass.members.size() == 1 || VoteGivesRepresentative(symbolClass, components)) {
      drawn = {representative.ToBitmap(), 0, 0};
      shape = representative;
    } else {
      drawn = MakeTemplate(symbolClass, components);
      shape = GlyphShapeOf(drawn.bitmap);
    }
    drawnAsRepresentative = DrawnAs(representative, 0, 0);
    drawnAsBefore = DrawnAs(shapeBefore, before.offsetX, before.offsetY);
  }

  // Whether comparing the member with the bitmap as drawn would repeat the comparison that placed
  // it: the same shapes compare alike.
  bool PlacementStands(const Member& member) const {
    return member.placedOnDrawn ? drawnAsBefore : drawnAsRepresentative;
  }

 private:
  bool DrawnAs(const GlyphShape& other, int offsetX, int offsetY) const {
    return drawn.offsetX == offsetX && drawn.offsetY == offsetY && shape.SamePixels(other);
  }
};

// Leptonica sometimes puts copies of one glyph in different classes (noisy scans change the
// correlation a lot). A class joins an earlier, larger class of nearly the same size when every
// one of its members passes CompareGlyphs against the bitmap that class is drawn with: the
// majority template is cleaner than any one scanned copy, so more true copies pass against it.
// Classes are redrawn with their new members at the end.
std::vector<DrawnClass> JoinClasses(std::vector<SymbolClass> classes,
                                    const std::vector<Component>& components) {
  std::stable_sort(classes.begin(), classes.end(), [](const SymbolClass& a, const SymbolClass& b) {
    return a.members.size() > b.members.size();
  });
  std::vector<DrawnClass> joined;
  std::vector<Alignment> alignments;
  for (SymbolClass& candidate : classes) {
    const GlyphShape& shape = components[candidate.representative].shape;
    DrawnClass* home = nullptr;
    for (DrawnClass& target : joined) {
      if (!NearlySameSize(target.shape, shape)) {
        continue;
      }
      alignments.clear();
      for (const Member& member : candidate.members) {
        const GlyphComparison comparison =
            CompareGlyphs(target.shape, components[member.component].shape);
        if (!comparison.sameGlyph) {
          break;
        }
        alignments.push_back(target.OnRepresentative(comparison.alignment));
      }
      if (alignments.size() == candidate.members.size()) {
        home = &target;
        break;
      }
    }
    if (home == nullptr) {
      joined.emplace_back(std::move(candidate), components);
      continue;
    }
    for (std::size_t i = 0; i < candidate.members.size(); ++i) {
      home->symbolClass.members.push_back({candidate.members[i].component, alignments[i], true});
    }
    home->grown = true;
  }
  // Drawing once at the end instead of after every join costs little: the members that joined
  // passed against the bitmap as it stood, and all are checked against the final one.
  for (DrawnClass& drawnClass : joined) {
    if (drawnClass.grown) {
      drawnClass.Redraw(components);
    }
  }
  return joined;
}

// Adds the component to the first class whose drawn bitmap it passes against; false when none.
bool AddToMatchingClass(std::vector<DrawnClass>& classes, std::size_t component,
                        const std::vector<Component>& components) {
  const GlyphShape& shape = components[component].shape;
  for (DrawnClass& drawnClass : classes) {
    if (!NearlySameSize(drawnClass.shape, shape)) {
      continue;
    }
    const GlyphComparison comparison = CompareGlyphs(drawnClass.shape, shape);
    if (comparison.sameGlyph) {
      drawnClass.symbolClass.members.push_back(
          {component, drawnClass.OnRepresentative(comparison.alignment), true});
      return true;
    }
  }
  return false;
}

// Members were checked against their class's first member, or against the template as it stood
// when they joined; every member must pass against the bitmap it is finally drawn with. Those that
// fail go to another class whose bitmap they pass against, or start a class drawn as themselves.
// Bitmaps are not redrawn after this, so every member keeps a bitmap it passed against.
std::vector<DrawnClass> CheckFinalTemplates(std::vector<DrawnClass> classes,
                                            const std::vector<Component>& components) {
  std::vector<std::size_t> evicted;
  for (DrawnClass& drawnClass : classes) {
    std::vector<Member>& members = drawnClass.symbolClass.members;
    if (members.size() < 2) {
      continue;
    }
    std::vector<Member> kept;
    kept.reserve(members.size());
    for (const Member& member : members) {
      if (drawnClass.PlacementStands(member)) {
        kept.push_back(member);
        continue;
      }
      const GlyphComparison comparison =
          CompareGlyphs(drawnClass.shape, components[member.component].shape);
      if (comparison.sameGlyph) {
        kept.push_back({member.component, drawnClass.OnRepresentative(comparison.alignment), true});
      } else {
        evicted.push_back(member.component);
      }
    }
    members = std::move(kept);
  }
  std::erase_if(classes, [](const DrawnClass& c) { return c.symbolClass.members.empty(); });
  for (std::size_t component : evicted) {
    if (!AddToMatchingClass(classes, component, components)) {
      classes.emplace_back(SymbolClass{component, {{component, {}}}}, components);
    }
  }
  return classes;
}

}  // namespace

SymbolPage ClassifySymbols(PageComponents components, double threshold) {
  SymbolPage page;
  page.leftovers = std::move(components.leftovers);
  if (components.candidates.empty()) {
    return page;
  }
  const std::vector<int> proposed = LeptonicaClasses(components, threshold);
  std::vector<DrawnClass> classes = CheckFinalTemplates(
      JoinClasses(SplitClasses(components.candidates, proposed), components.candidates),
      components.candidates);
  page.symbols.reserve(classes.size());
  page.instances.reserve(components.candidates.size());
  for (DrawnClass& drawnClass : classes) {
    Template& symbol = drawnClass.drawn;
    const auto id = static_cast<std::uint32_t>(page.symbols.size());
    for (const Member& member : drawnClass.symbolClass.members) {
      const Component& component = components.candidates[member.component];
      page.instances.push_back({id, component.x - member.alignment.dx + symbol.offsetX,
                                component.y - member.alignment.dy + symbol.offsetY,
                                static_cast<std::uint32_t>(member.component)});
    }
    page.symbols.push_back(std::move(symbol.bitmap));
  }
  return page;
}

}  // namespace pagefold::jbig2
