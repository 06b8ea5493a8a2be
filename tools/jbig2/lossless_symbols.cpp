#include "jbig2/lossless_symbols.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>

#include "jbig2/bitmap_drawing.h"
#include "jbig2/generic_region_segment.h"
#include "jbig2/page_components.h"
#include "jbig2/symbol_classifier.h"
#include "jbig2/symbol_dictionary_segment.h"
#include "jbig2/text_region_segment.h"

namespace pagefold::jbig2 {
namespace {

// Row `y` of a bitmap no wider than 64 pixels as a word, its leftmost pixel in the top bit.
std::uint64_t RowWord(const BilevelBitmap& bitmap, std::int32_t y) {
  const auto row = bitmap.Row(y);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    word |= static_cast<std::uint64_t>(row[i]) << (56 - 8 * i);
  }
  // Bits past the width are not pixels.
  return bitmap.Width() == 64 ? word : word & ~(~std::uint64_t{0} >> bitmap.Width());
}

// Pixels that differ between `a` at (ax, ay) and `b` at (bx, by), over both frames; counting stops
// at the end of the row where the count passes `limit`.
std::int32_t Differences(const BilevelBitmap& a, std::int32_t ax, std::int32_t ay,
                         const BilevelBitmap& b, std::int32_t bx, std::int32_t by,
                         std::int32_t limit = INT32_MAX) {
  const std::int32_t left = std::min(ax, bx);
  const std::int32_t top = std::min(ay, by);
  const std::int32_t right = std::max(ax + a.Width(), bx + b.Width());
  const std::int32_t bottom = std::max(ay + a.Height(), by + b.Height());
  std::int32_t count = 0;
  if (right - left <= 64) {
    // Both frames fit in a word: a row at a time.
    const auto word = [](const BilevelBitmap& bitmap, std::int32_t y, std::int32_t shift) {
      return y >= 0 && y < bitmap.Height() ? RowWord(bitmap, y) >> shift : std::uint64_t{0};
    };
    for (std::int32_t y = top; y < bottom && count <= limit; ++y) {
      count += std::popcount(word(a, y - ay, ax - left) ^ word(b, y - by, bx - left));
    }
    return count;
  }
  const auto at = [](const BilevelBitmap& bitmap, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height() && bitmap.IsBlack(x, y);
  };
  for (std::int32_t y = top; y < bottom && count <= limit; ++y) {
    for (std::int32_t x = left; x < right; ++x) {
      count += at(a, x - ax, y - ay) != at(b, x - bx, y - by) ? 1 : 0;
    }
  }
  return count;
}

// Rough costs in bits, measured on scanned pages: a refinement costs a few bits per differing
// pixel besides its fields, a symbol of its own about a bit per edge pixel. A copy is refined from
// the nearest symbol when that is cheaper.
constexpr double kRefinedBitsPerDifference = 2.0;
constexpr double kRefinementBits = 10.0;
constexpr double kFreshBitsPerEdge = 1.6;
// Symbols of other classes this much larger or smaller are not tried as references, and no more
// than this many are tried for one shape, so that pages of specks stay quick.
constexpr std::int32_t kReferenceSizeSlack = 2;
constexpr int kMostReferencesTried = 48;

// Black pixels with a white 4-neighbour.
std::int32_t EdgeCount(const BilevelBitmap& bitmap) {
  const auto black = [&](std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height() && bitmap.IsBlack(x, y);
  };
  std::int32_t count = 0;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      if (black(x, y) &&
          (!black(x - 1, y) || !black(x + 1, y) || !black(x, y - 1) || !black(x, y + 1))) {
        ++count;
      }
    }
  }
  return count;
}

bool RefiningPays(std::int32_t differing, std::int32_t edges) {
  return kRefinedBitsPerDifference * differing + kRefinementBits < kFreshBitsPerEdge * edges;
}

// A symbol the dictionary codes as a refinement of another: `reference`'s top-left pixel lies at
// (dx, dy) of it.
struct Derivation {
  std::uint32_t reference = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

struct LosslessInstances {
  std::vector<BilevelBitmap> symbols;
  // Per symbol, what it is refined from in the dictionary; nullopt for symbols coded on their own.
  std::vector<std::optional<Derivation>> derivedFrom;
  std::vector<SymbolInstance> instances;
  // Per instance, the exact bitmap to refine its symbol to; null where the symbol is exact.
  std::vector<const BilevelBitmap*> refineTo;
  // Per instance, where its exact bitmap lies on the page.
  std::vector<std::int32_t> x;
  std::vector<std::int32_t> y;
};

// The same exact bitmap met again within a class: coded once as a symbol of its own, it is drawn
// with no refinement wherever it recurs. `dx`, `dy`: where it lies relative to the class's
// bitmap.
struct Variant {
  std::uint32_t symbol = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

std::string KeyOf(const BilevelBitmap& bitmap) {
  std::string key = std::to_string(bitmap.Width()) + "x" + std::to_string(bitmap.Height()) + ":";
  key.append(bitmap.Bits().begin(), bitmap.Bits().end());
  return key;
}

// A place to refine from: a symbol drawn with its top-left pixel at (x, y), and how many pixels
// the exact bitmap differs from it there.
struct Reference {
  std::uint32_t symbol = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t differing = 0;
};

// The best of the nearby positions of `symbol` around (x, y) to refine `target` at (tx, ty) from;
// counts past `limit` are not exact, as such a place is of no use to the caller.
Reference BestPlace(const BilevelBitmap& target, std::int32_t tx, std::int32_t ty,
                    const BilevelBitmap& bitmap, std::uint32_t symbol, std::int32_t x,
                    std::int32_t y, std::int32_t limit = INT32_MAX) {
  Reference best{symbol, x, y, Differences(target, tx, ty, bitmap, x, y, limit)};
  for (std::int32_t dy = -1; dy <= 1; ++dy) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) {
        continue;
      }
      const std::int32_t differing =
          Differences(target, tx, ty, bitmap, x + dx, y + dy, std::min(limit, best.differing));
      if (differing < best.differing) {
        best = {symbol, x + dx, y + dy, differing};
      }
    }
  }
  return best;
}

// Symbols that neither an instance nor a used symbol's derivations need are dropped and the
// others renumbered.
void DropUnusedSymbols(LosslessInstances& plan) {
  std::vector<std::uint32_t> newId(plan.symbols.size(), UINT32_MAX);
  for (const SymbolInstance& instance : plan.instances) {
    // Along the derivations back to a symbol of its own or one already kept.
    for (std::uint32_t symbol = instance.symbol; newId[symbol] != 0;) {
      newId[symbol] = 0;
      if (!plan.derivedFrom[symbol]) {
        break;
      }
      symbol = plan.derivedFrom[symbol]->reference;
    }
  }
  std::vector<BilevelBitmap> kept;
  std::vector<std::optional<Derivation>> keptDerivations;
  for (std::size_t i = 0; i < plan.symbols.size(); ++i) {
    if (newId[i] == 0) {
      newId[i] = static_cast<std::uint32_t>(kept.size());
      kept.push_back(std::move(plan.symbols[i]));
      keptDerivations.push_back(plan.derivedFrom[i]);
    }
  }
  for (auto& derivation : keptDerivations) {
    if (derivation) {
      derivation->reference = newId[derivation->reference];
    }
  }
  plan.symbols = std::move(kept);
  plan.derivedFrom = std::move(keptDerivations);
  for (SymbolInstance& instance : plan.instances) {
    instance.symbol = newId[instance.symbol];
  }
}

// The classifier splits the copies of a letter between classes, and some letters differ from
// others by little more than a stroke: such a symbol codes for less in the dictionary as a
// refinement of an earlier one of about its size. Symbols that others derive from stay as they
// are: a chain of such derivations saved nothing measurable on scans.
void DeriveFromSimilarSymbols(LosslessInstances& plan) {
  std::vector<bool> isReference(plan.symbols.size());
  for (const auto& derivation : plan.derivedFrom) {
    if (derivation) {
      isReference[derivation->reference] = true;
    }
  }
  std::vector<std::uint32_t> own;
  for (std::uint32_t s = 0; s < plan.symbols.size(); ++s) {
    if (plan.derivedFrom[s]) {
      continue;
    }
    const BilevelBitmap& target = plan.symbols[s];
    const std::int32_t edges = EdgeCount(target);
    std::optional<Reference> nearest;
    if (!isReference[s] && RefiningPays(0, edges)) {
      int tried = 0;
      for (auto other = own.rbegin(); other != own.rend() && tried < kMostReferencesTried;
           ++other) {
        const BilevelBitmap& bitmap = plan.symbols[*other];
        if (std::abs(bitmap.Width() - target.Width()) > kReferenceSizeSlack ||
            std::abs(bitmap.Height() - target.Height()) > kReferenceSizeSlack) {
          continue;
        }
        ++tried;
        const Reference place =
            BestPlace(target, 0, 0, bitmap, *other, (target.Width() - bitmap.Width()) / 2,
                      target.Height() - bitmap.Height(), nearest ? nearest->differing : INT32_MAX);
        if (!nearest || place.differing < nearest->differing) {
          nearest = place;
        }
      }
    }
    if (nearest && RefiningPays(nearest->differing, edges)) {
      plan.derivedFrom[s] = Derivation{nearest->symbol, nearest->x, nearest->y};
    } else {
      own.push_back(s);
    }
  }
}

LosslessInstances PlanInstances(SymbolPage& classified, const std::vector<Component>& candidates,
                                const std::vector<BilevelBitmap>& exact) {
  LosslessInstances plan;
  plan.symbols = std::move(classified.symbols);
  const std::size_t classCount = plan.symbols.size();
  plan.derivedFrom.resize(classCount);
  // Exact bitmaps met more than once in a class become symbols of their own.
  std::vector<std::unordered_map<std::string, std::vector<std::size_t>>> copies(classCount);
  for (std::size_t i = 0; i < classified.instances.size(); ++i) {
    const SymbolInstance& instance = classified.instances[i];
    copies[instance.symbol][KeyOf(exact[instance.component])].push_back(i);
  }
  std::vector<std::vector<Variant>> variants(classCount);
  std::vector<std::optional<Variant>> variantOf(classified.instances.size());
  for (std::size_t c = 0; c < classCount; ++c) {
    for (const auto& [key, members] : copies[c]) {
      const SymbolInstance& first = classified.instances[members.front()];
      const Component& component = candidates[first.component];
      const bool isClassBitmap =
          component.x == first.x && component.y == first.y && KeyOf(plan.symbols[c]) == key;
      if (members.size() < 2 || isClassBitmap) {
        continue;
      }
      const Variant variant{static_cast<std::uint32_t>(plan.symbols.size()), component.x - first.x,
                            component.y - first.y};
      // A variant close to its class's bitmap is coded in the dictionary as a refinement of it.
      const BilevelBitmap& bitmap = exact[first.component];
      const Reference place = BestPlace(bitmap, component.x, component.y, plan.symbols[c],
                                        static_cast<std::uint32_t>(c), first.x, first.y);
      plan.derivedFrom.push_back(std::nullopt);
      if (RefiningPays(place.differing, EdgeCount(bitmap))) {
        plan.derivedFrom.back() =
            Derivation{static_cast<std::uint32_t>(c), place.x - component.x, place.y - component.y};
      }
      plan.symbols.push_back(bitmap);
      variants[c].push_back(variant);
      for (std::size_t member : members) {
        variantOf[member] = variant;
      }
    }
  }

  // Classes with more than one member, and their variants, serve as references for shapes their
  // own class fits less well; so do the symbols of single shapes once they are coded.
  std::vector<int> uses(classCount);
  for (const SymbolInstance& instance : classified.instances) {
    ++uses[instance.symbol];
  }
  std::vector<std::uint32_t> references;
  for (std::size_t c = 0; c < classCount; ++c) {
    if (uses[c] > 1) {
      references.push_back(static_cast<std::uint32_t>(c));
      for (const Variant& variant : variants[c]) {
        references.push_back(variant.symbol);
      }
    }
  }

  for (std::size_t i = 0; i < classified.instances.size(); ++i) {
    const SymbolInstance& instance = classified.instances[i];
    const Component& component = candidates[instance.component];
    const BilevelBitmap& target = exact[instance.component];
    plan.x.push_back(component.x);
    plan.y.push_back(component.y);
    if (variantOf[i]) {
      plan.instances.push_back(
          {variantOf[i]->symbol, component.x, component.y, instance.component});
      plan.refineTo.push_back(nullptr);
      continue;
    }
    Reference best = BestPlace(target, component.x, component.y, plan.symbols[instance.symbol],
                               instance.symbol, instance.x, instance.y);
    for (const Variant& variant : variants[instance.symbol]) {
      if (best.differing == 0) {
        break;
      }
      const Reference place =
          BestPlace(target, component.x, component.y, plan.symbols[variant.symbol], variant.symbol,
                    instance.x + variant.dx, instance.y + variant.dy, best.differing);
      if (place.differing < best.differing) {
        best = place;
      }
    }
    // A class of one is drawn as its member, at the cost of a symbol.
    const bool alone = uses[instance.symbol] == 1;
    const std::int32_t edges = EdgeCount(target);
    if ((alone || best.differing != 0) && RefiningPays(0, edges)) {
      // The classifier splits copies of a glyph between classes, so another class's symbol of
      // about the same size may refine to this shape for less.
      std::optional<Reference> nearest;
      int tried = 0;
      for (std::uint32_t other : references) {
        const BilevelBitmap& bitmap = plan.symbols[other];
        if (std::abs(bitmap.Width() - target.Width()) > kReferenceSizeSlack ||
            std::abs(bitmap.Height() - target.Height()) > kReferenceSizeSlack) {
          continue;
        }
        if (++tried > kMostReferencesTried) {
          break;
        }
        const Reference place =
            BestPlace(target, component.x, component.y, bitmap, other,
                      component.x + (target.Width() - bitmap.Width()) / 2,
                      component.y + target.Height() - bitmap.Height(),
                      nearest ? nearest->differing : (alone ? INT32_MAX : best.differing));
        if (!nearest || place.differing < nearest->differing) {
          nearest = place;
        }
      }
      if (nearest && RefiningPays(nearest->differing, edges) &&
          (alone || nearest->differing < best.differing)) {
        best = *nearest;
      }
    }
    if (best.differing == 0) {
      plan.instances.push_back({best.symbol, best.x, best.y, instance.component});
      plan.refineTo.push_back(nullptr);
      // Later shapes may refine from a class of one, as from any other symbol.
      if (alone && best.symbol == instance.symbol) {
        references.push_back(best.symbol);
      }
    } else if (RefiningPays(best.differing, edges)) {
      plan.instances.push_back({best.symbol, best.x, best.y, instance.component});
      plan.refineTo.push_back(&target);
    } else {
      plan.instances.push_back({static_cast<std::uint32_t>(plan.symbols.size()), component.x,
                                component.y, instance.component});
      references.push_back(static_cast<std::uint32_t>(plan.symbols.size()));
      plan.symbols.push_back(target);
      plan.derivedFrom.push_back(std::nullopt);
      plan.refineTo.push_back(nullptr);
    }
  }
  DropUnusedSymbols(plan);
  DeriveFromSimilarSymbols(plan);
  return plan;
}

// Refined shapes may refine from an earlier refined shape rather than from their symbol: that one
// then becomes a symbol of its own, derived from its reference. Such a symbol costs this many bits
// besides its refinement (its fields in the dictionary and an ID of its own in the text region,
// less the refinement fields the text region no longer codes), which the shapes refined from it
// must save.
constexpr double kChainSymbolBits = 12.0;
// Earlier shapes tried for one shape: of its symbol, and of any other one.
constexpr int kMostSameSymbolShapesTried = 256;
constexpr int kMostOtherShapesTried = 64;

// A place a refined shape may refine from: its own reference, or an earlier refined shape.
struct ChainOption {
  static constexpr std::size_t kOwnReference = SIZE_MAX;
  std::size_t shape = kOwnReference;
  Reference place;
};

// Turns refined shapes into derived symbols where the shapes refined from them then save more than
// the symbols cost. Returns whether anything changed.
bool ChainRefinements(LosslessInstances& plan) {
  std::vector<std::size_t> refined;
  for (std::size_t i = 0; i < plan.instances.size(); ++i) {
    if (plan.refineTo[i] != nullptr) {
      refined.push_back(i);
    }
  }
  if (refined.size() < 2) {
    return false;
  }
  // Per shape, the places found to refine from, each better than the one before.
  std::vector<std::vector<ChainOption>> options(refined.size());
  // A shape equal to an earlier one is no better a reference than that one.
  std::vector<bool> duplicate(refined.size());
  for (std::size_t k = 0; k < refined.size(); ++k) {
    const std::size_t i = refined[k];
    const SymbolInstance& instance = plan.instances[i];
    const BilevelBitmap& target = *plan.refineTo[i];
    options[k].push_back({ChainOption::kOwnReference,
                          {instance.symbol, instance.x, instance.y,
                           Differences(target, plan.x[i], plan.y[i], plan.symbols[instance.symbol],
                                       instance.x, instance.y)}});
    int sameTried = 0;
    int otherTried = 0;
    for (std::size_t j = k; j-- > 0 && options[k].back().place.differing > 0;) {
      const BilevelBitmap& earlier = *plan.refineTo[refined[j]];
      if (duplicate[j] || std::abs(earlier.Width() - target.Width()) > kReferenceSizeSlack ||
          std::abs(earlier.Height() - target.Height()) > kReferenceSizeSlack) {
        continue;
      }
      const std::size_t o = refined[j];
      const bool sameSymbol = plan.instances[o].symbol == instance.symbol;
      if (sameSymbol ? ++sameTried > kMostSameSymbolShapesTried
                     : ++otherTried > kMostOtherShapesTried) {
        continue;
      }
      // Copies of one symbol line up as their symbol does; others by their bottom centres.
      const std::int32_t x = sameSymbol ? instance.x + plan.x[o] - plan.instances[o].x
                                        : plan.x[i] + (target.Width() - earlier.Width()) / 2;
      const std::int32_t y = sameSymbol ? instance.y + plan.y[o] - plan.instances[o].y
                                        : plan.y[i] + target.Height() - earlier.Height();
      const std::int32_t limit = options[k].back().place.differing;
      if (const Reference place = BestPlace(target, plan.x[i], plan.y[i], earlier, 0, x, y, limit);
          place.differing < limit) {
        options[k].push_back({j, place});
      }
    }
    duplicate[k] = options[k].back().place.differing == 0;
  }

  // Every shape starts as a candidate symbol; the one whose shapes save least is dropped until
  // each left saves more than it costs. Dropping one only moves its shapes to their next best
  // place, which raises what the others save.
  std::vector<bool> active(refined.size());
  for (std::size_t k = 0; k < refined.size(); ++k) {
    active[k] = !duplicate[k];
  }
  const auto usable = [&](const ChainOption& option) {
    return option.shape == ChainOption::kOwnReference || active[option.shape];
  };
  const auto chosen = [&](std::size_t k) {
    std::size_t o = options[k].size() - 1;
    while (!usable(options[k][o])) {
      --o;
    }
    return o;
  };
  // What each shape saves the one it refines from, against its next best place.
  std::vector<std::int32_t> saved(refined.size());
  std::vector<std::size_t> creditedTo(refined.size(), ChainOption::kOwnReference);
  std::vector<std::int32_t> credit(refined.size());
  const auto account = [&](std::size_t k) {
    if (creditedTo[k] != ChainOption::kOwnReference) {
      saved[creditedTo[k]] -= credit[k];
    }
    std::size_t o = chosen(k);
    const ChainOption& option = options[k][o];
    creditedTo[k] = option.shape;
    if (option.shape == ChainOption::kOwnReference) {
      return;
    }
    do {
      --o;
    } while (!usable(options[k][o]));
    credit[k] = options[k][o].place.differing - option.place.differing;
    saved[option.shape] += credit[k];
  };
  // The shapes with a place at each shape, whose accounts its dropping changes.
  std::vector<std::vector<std::size_t>> placedAt(refined.size());
  for (std::size_t k = 0; k < refined.size(); ++k) {
    for (const ChainOption& option : options[k]) {
      if (option.shape != ChainOption::kOwnReference) {
        placedAt[option.shape].push_back(k);
      }
    }
    account(k);
  }
  for (;;) {
    std::optional<std::size_t> least;
    for (std::size_t k = 0; k < refined.size(); ++k) {
      if (active[k] && (!least || saved[k] < saved[*least])) {
        least = k;
      }
    }
    if (!least || kRefinedBitsPerDifference * saved[*least] >= kChainSymbolBits) {
      break;
    }
    active[*least] = false;
    for (std::size_t k : placedAt[*least]) {
      account(k);
    }
  }

  bool changed = false;
  std::vector<std::uint32_t> symbolOf(refined.size());
  for (std::size_t k = 0; k < refined.size(); ++k) {
    const std::size_t i = refined[k];
    const ChainOption& option = options[k][chosen(k)];
    const std::uint32_t reference =
        option.shape == ChainOption::kOwnReference ? option.place.symbol : symbolOf[option.shape];
    SymbolInstance& instance = plan.instances[i];
    if (active[k]) {
      symbolOf[k] = static_cast<std::uint32_t>(plan.symbols.size());
      plan.symbols.push_back(*plan.refineTo[i]);
      plan.derivedFrom.push_back(
          Derivation{reference, option.place.x - plan.x[i], option.place.y - plan.y[i]});
      instance = {symbolOf[k], plan.x[i], plan.y[i], instance.component};
      plan.refineTo[i] = nullptr;
      changed = true;
    } else if (option.shape != ChainOption::kOwnReference) {
      instance = {reference, option.place.x, option.place.y, instance.component};
      if (option.place.differing == 0) {
        plan.refineTo[i] = nullptr;
      }
    }
  }
  if (changed) {
    DropUnusedSymbols(plan);
  }
  return changed;
}

// The symbol dictionaries of a page: the symbols coded on their own, then maybe a second
// dictionary of the derived symbols, which takes the first one's symbols as its inputs. `idOf`
// gives each symbol's ID in the text region.
struct Dictionaries {
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t> derived;
  std::vector<std::uint32_t> idOf;
};

// What a second dictionary segment costs besides its data: the segment header and the
// dictionary's fields.
constexpr std::size_t kDerivedDictionaryOverhead = 30;

Dictionaries CodeDictionaries(const std::vector<BilevelBitmap>& symbols,
                              const std::vector<std::optional<Derivation>>& derivedFrom) {
  std::vector<BilevelBitmap> own;
  std::vector<std::uint32_t> ownIndex(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (!derivedFrom[i]) {
      ownIndex[i] = static_cast<std::uint32_t>(own.size());
      own.push_back(symbols[i]);
    }
  }
  SymbolDictionary first = SymbolDictionaryData(own, DictionarySearch::Thorough);
  Dictionaries dictionaries;
  dictionaries.idOf.resize(symbols.size());
  if (own.size() == symbols.size()) {
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      dictionaries.idOf[i] = first.idOf[i];
    }
    dictionaries.own = std::move(first.data);
    return dictionaries;
  }
  const auto ownCount = static_cast<std::uint32_t>(own.size());
  std::vector<std::uint32_t> derivedIndex(symbols.size());
  std::uint32_t derivedCount = 0;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (derivedFrom[i]) {
      derivedIndex[i] = derivedCount++;
    }
  }
  std::vector<DerivedSymbol> derived;
  derived.reserve(derivedCount);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (const auto& derivation = derivedFrom[i]) {
      const std::uint32_t reference = derivation->reference;
      const bool referenceIsNew = derivedFrom[reference].has_value();
      derived.push_back({&symbols[i],
                         referenceIsNew ? derivedIndex[reference] : first.idOf[ownIndex[reference]],
                         &symbols[reference], derivation->dx, derivation->dy, referenceIsNew});
    }
  }
  SymbolDictionary second = DerivedSymbolDictionaryData(ownCount, derived);
  // The estimate that chose the derivations misjudges some pages: there one dictionary of all
  // the symbols codes smaller.
  SymbolDictionary single = SymbolDictionaryData(symbols, DictionarySearch::Thorough);
  if (single.data.size() <= first.data.size() + second.data.size() + kDerivedDictionaryOverhead) {
    dictionaries.own = std::move(single.data);
    dictionaries.idOf = std::move(single.idOf);
    return dictionaries;
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    dictionaries.idOf[i] =
        derivedFrom[i] ? ownCount + second.idOf[derivedIndex[i]] : first.idOf[ownIndex[i]];
  }
  dictionaries.own = std::move(first.data);
  dictionaries.derived = std::move(second.data);
  return dictionaries;
}

// The symbol segments of a plan: its dictionaries and the text region placing its instances.
struct SymbolSegments {
  std::vector<std::uint8_t> own;
  std::vector<std::uint8_t> derived;
  std::vector<std::uint8_t> textRegion;

  std::size_t Size() const {
    return own.size() + derived.size() + (derived.empty() ? 0 : kDerivedDictionaryOverhead) +
           textRegion.size();
  }
};

SymbolSegments CodeSymbolSegments(const LosslessInstances& plan, std::uint32_t width,
                                  std::uint32_t height) {
  Dictionaries dictionaries = CodeDictionaries(plan.symbols, plan.derivedFrom);
  std::vector<const BilevelBitmap*> byId(plan.symbols.size());
  for (std::size_t i = 0; i < plan.symbols.size(); ++i) {
    byId[dictionaries.idOf[i]] = &plan.symbols[i];
  }
  std::vector<SymbolInstance> instances = plan.instances;
  std::vector<Refinement> refinements;
  refinements.reserve(instances.size());
  bool anyRefined = false;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    anyRefined = anyRefined || plan.refineTo[i] != nullptr;
    refinements.push_back({plan.refineTo[i], plan.x[i], plan.y[i]});
    instances[i].symbol = dictionaries.idOf[instances[i].symbol];
  }
  return {std::move(dictionaries.own), std::move(dictionaries.derived),
          anyRefined ? RefinedTextRegionData(width, height, instances, byId, refinements)
                     : TextRegionData(width, height, instances, byId)};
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
  std::size_t size = dictionary.size() + derivedDictionary.size() + textRegion.size();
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
      plan.derivedFrom.emplace_back();
    }
    const auto width = static_cast<std::uint32_t>(page.Width());
    const auto height = static_cast<std::uint32_t>(page.Height());
    SymbolSegments coded = CodeSymbolSegments(plan, width, height);
    // The estimate that chose the chain symbols misjudges some pages: there the plan without
    // them codes smaller.
    if (LosslessInstances chained = plan; ChainRefinements(chained)) {
      if (SymbolSegments codedChained = CodeSymbolSegments(chained, width, height);
          codedChained.Size() < coded.Size()) {
        coded = std::move(codedChained);
        plan = std::move(chained);
      }
    }
    for (std::size_t i = 0; i < plan.instances.size(); ++i) {
      if (plan.refineTo[i] != nullptr) {
        Draw(drawn, *plan.refineTo[i], plan.x[i], plan.y[i]);
      } else {
        Draw(drawn, plan.symbols[plan.instances[i].symbol], plan.instances[i].x,
             plan.instances[i].y);
      }
    }
    segments.dictionary = std::move(coded.own);
    segments.derivedDictionary = std::move(coded.derived);
    segments.textRegion = std::move(coded.textRegion);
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

namespace pagefold::jbig2 {

ExactPage CodePageExactly(const BilevelBitmap& page, double threshold) {
  ExactPage coded;
  coded.wholePage = GenericRegionData(page, 0, 0, ChooseGenericCoding(page));
  if (auto symbols = CodeLosslessSymbols(page, threshold);
      symbols && !symbols->dictionary.empty() && symbols->Size() < coded.wholePage.size()) {
    coded.symbols = std::move(symbols);
    coded.wholePage.clear();
  }
  return coded;
}

}  // namespace pagefold::jbig2
