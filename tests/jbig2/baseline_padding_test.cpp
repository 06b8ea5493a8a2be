#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "jbig2/baseline_padding.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using testing::Block;

// Symbols: 0 an x-height letter, 1 a tall letter, 2 a descender (7 rows below the baseline),
// 3 a hyphen (10 rows above it); lines of text with their baselines 60 rows apart.
SymbolPage TextLines(bool withDescenders) {
  SymbolPage page;
  page.symbols = {Block(12, 20), Block(12, 30), Block(12, 27), Block(10, 3)};
  for (std::int32_t line = 0; line < 5; ++line) {
    const std::int32_t baseline = 100 + 60 * line;
    for (std::int32_t i = 0; i < 30; ++i) {
      const std::int32_t x = 40 + 16 * i;
      std::uint32_t symbol = i % 3 == 0 ? 1 : 0;
      if (withDescenders && i % 5 == 2) {
        symbol = 2;
      }
      if (i == 17) {
        symbol = 3;
      }
      const std::int32_t height = page.symbols[symbol].Height();
      const std::int32_t bottom = symbol == 2   ? baseline + 7
                                  : symbol == 3 ? baseline - 10
                                                : baseline;
      page.instances.push_back({symbol, x, bottom - height + 1});
    }
  }
  return page;
}

TEST(BaselinePaddingTest, BringsEveryBottomToTheDescenderLine) {
  const SymbolPage page = TextLines(true);
  const auto paddedSymbols = SymbolsPaddedToDescenderLine(page);
  ASSERT_TRUE(paddedSymbols.has_value());
  const std::vector<BilevelBitmap>& padded = *paddedSymbols;
  ASSERT_EQ(padded.size(), page.symbols.size());
  const std::vector<std::int32_t> expectedPadding = {7, 7, 0, 17};
  for (std::size_t s = 0; s < padded.size(); ++s) {
    const BilevelBitmap& original = page.symbols[s];
    EXPECT_EQ(padded[s].Width(), original.Width()) << s;
    ASSERT_EQ(padded[s].Height(), original.Height() + expectedPadding[s]) << s;
    // The drawing stays where it was, with white rows under it.
    for (std::int32_t y = 0; y < padded[s].Height(); ++y) {
      for (std::int32_t x = 0; x < padded[s].Width(); ++x) {
        EXPECT_EQ(padded[s].IsBlack(x, y), y < original.Height() && original.IsBlack(x, y));
      }
    }
  }
}

TEST(BaselinePaddingTest, TextWithoutDescendersKeepsItsSymbols) {
  const SymbolPage page = TextLines(false);
  // Nothing to pad: the symbols are coded as they are.
  EXPECT_FALSE(SymbolsPaddedToDescenderLine(page).has_value());
}

}  // namespace
}  // namespace pagefold::jbig2
