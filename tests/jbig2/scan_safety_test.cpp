#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/glyph_matcher.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/page_components.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::CorpusPath;
using pagefold::testing::HaveProgram;
using pagefold::testing::ScopedTempDir;
using testing::DecodeWithJbig2dec;

// How far from a glyph's own pixels the decoded page is looked at: far enough to see a stroke
// that a wrong template adds.
constexpr int kReach = 3;
// Specks smaller than this carry no text; a neighbouring letter drawn a little differently
// within the allowance (a broken stroke drawn whole) reaches them.
constexpr int kSmallestCheckedGlyph = 10;

// Which source ink each page pixel lies nearest to, up to kReach away: the index of a candidate
// glyph, kLeftoverInk for ink coded in generic regions, or kNoInk.
constexpr int kNoInk = -1;
constexpr int kLeftoverInk = -2;

struct InkMap {
  std::vector<int> owner;
  // Glyphs with other ink two pixels away or nearer: there a pixel that a neighbour's bitmap
  // moves can lie as near to this glyph as to its own, so the cut-out would not be this glyph
  // alone. Typewritten strokes broken into fragments are like that.
  std::vector<bool> crowded;
};

InkMap NearestInk(const BilevelBitmap& page, const PageComponents& components) {
  const int width = page.Width();
  const int height = page.Height();
  InkMap map{std::vector<int>(static_cast<std::size_t>(width) * height, kNoInk),
             std::vector<bool>(components.candidates.size(), false)};
  std::vector<int>& owner = map.owner;
  std::vector<int> frontier;
  bool crowdingCounts = false;
  auto claim = [&](int x, int y, int label) {
    const std::size_t at = static_cast<std::size_t>(y) * width + x;
    if (owner[at] == kNoInk) {
      owner[at] = label;
      frontier.push_back(static_cast<int>(at));
    } else if (owner[at] != label && crowdingCounts) {
      for (int crowding : {label, owner[at]}) {
        if (crowding >= 0) {
          map.crowded[static_cast<std::size_t>(crowding)] = true;
        }
      }
    }
  };
  for (std::size_t i = 0; i < components.candidates.size(); ++i) {
    const Component& glyph = components.candidates[i];
    for (int y = 0; y < glyph.shape.Height(); ++y) {
      for (int x = 0; x < glyph.shape.Width(); ++x) {
        if (glyph.shape.IsBlack(x, y)) {
          claim(glyph.x + x, glyph.y + y, static_cast<int>(i));
        }
      }
    }
  }
  for (const Leftover& leftover : components.leftovers) {
    for (int y = 0; y < leftover.bitmap.Height(); ++y) {
      for (int x = 0; x < leftover.bitmap.Width(); ++x) {
        if (leftover.bitmap.IsBlack(x, y)) {
          claim(leftover.x + x, leftover.y + y, kLeftoverInk);
        }
      }
    }
  }
  // Grows every piece of ink one ring of 8-neighbours at a time.
  for (int ring = 0; ring < kReach; ++ring) {
    crowdingCounts = ring == 0;
    std::vector<int> current;
    current.swap(frontier);
    for (int at : current) {
      const int x = at % width;
      const int y = at / width;
      for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
        for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
          claim(nx, ny, owner[static_cast<std::size_t>(at)]);
        }
      }
    }
  }
  return map;
}

// The decoded pixels that lie nearer to this glyph than to any other ink of the source.
GlyphShape DecodedAround(const BilevelBitmap& decoded, const std::vector<int>& owner,
                         const Component& glyph, int label) {
  GlyphShape cut(glyph.shape.Width() + 2 * kReach, glyph.shape.Height() + 2 * kReach);
  for (int cy = 0; cy < cut.Height(); ++cy) {
    for (int cx = 0; cx < cut.Width(); ++cx) {
      const int x = glyph.x - kReach + cx;
      const int y = glyph.y - kReach + cy;
      if (x >= 0 && y >= 0 && x < decoded.Width() && y < decoded.Height() &&
          decoded.IsBlack(x, y) &&
          owner[static_cast<std::size_t>(y) * decoded.Width() + x] == label) {
        cut.SetBlack(cx, cy);
      }
    }
  }
  cut.Seal();
  return cut;
}

class ScanSafetyTest : public ::testing::TestWithParam<const char*> {};

// Scanned pages at the lowest threshold: jbig2dec's rendering of every glyph that stands apart
// from its neighbours must still pass the same-glyph test against the scanned glyph, wherever the
// encoder put it and whatever bitmap it drew it with.
TEST_P(ScanSafetyTest, EveryDecodedGlyphIsTheScannedGlyph) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const std::string path = CorpusPath(GetParam());
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << path << " is not there";
  }
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image) << path;
  const BilevelBitmap page = ThresholdToBilevel(image->bitmap);
  const ScopedTempDir dir;
  const auto decoded = DecodeWithJbig2dec(dir, EncodeJbig2File(page, {true, 0.4005}));
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  // Drawing classes with shared bitmaps must have changed pixels, or the test proves nothing.
  ASSERT_FALSE(testing::SamePixels(*decoded.page, page));

  const PageComponents components = FindPageComponents(page);
  ASSERT_GT(components.candidates.size(), 200u);
  const InkMap ink = NearestInk(page, components);
  int failures = 0;
  std::size_t sizable = 0;
  std::size_t checked = 0;
  for (std::size_t i = 0; i < components.candidates.size(); ++i) {
    const Component& glyph = components.candidates[i];
    if (glyph.shape.BlackCount() < kSmallestCheckedGlyph) {
      continue;
    }
    ++sizable;
    if (ink.crowded[i]) {
      continue;
    }
    ++checked;
    const GlyphComparison comparison = CompareGlyphs(
        glyph.shape, DecodedAround(*decoded.page, ink.owner, glyph, static_cast<int>(i)));
    if (!comparison.sameGlyph && ++failures <= 5) {
      ADD_FAILURE() << "glyph at " << glyph.x << "," << glyph.y << " (" << glyph.shape.Width()
                    << "x" << glyph.shape.Height() << "): " << comparison.differing
                    << " pixels differ, blob " << comparison.largestDiffering << ", unexplained "
                    << comparison.largestUnexplained;
    }
  }
  EXPECT_EQ(failures, 0);
  // Enough glyphs stand apart to make the check count, even where typewritten strokes are broken
  // into fragments that nearly touch.
  EXPECT_GT(checked, sizable / 3);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ScanSafetyTest,
                         ::testing::Values("ocrmypdf/linn.png", "ocrmypdf/typewriter.png",
                                           "tesseract-test/8087_054.3B.tif",
                                           "tesseract-test/eurotext.tif"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name = name.substr(name.find('/') + 1);
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace
}  // namespace pagefold::jbig2
