/*
 * Checks that symbol-mode coding can return a page pixel for pixel. ExactInstances takes a page,
 * its symbols, the placed instances, each instance's box and a refinement allowance. It either
 * returns one entry per instance or nothing when the allowance or the boxes cannot account for
 * every differing pixel. In the returned entries, an empty bitmap marks an instance left as its
 * symbol and a non-empty one holds the page's pixels over its box. The end-to-end tests render
 * text with ImageMagick, code it with EncodeJbig2File and EncodeJbig2Pages, and decode it with
 * jbig2dec, skipping when a program is missing; a scanned corpus page checks that lossy coding
 * stays well below the exact option.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/exact_instances.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/multi_page_encoder.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::CorpusPath;
using pagefold::testing::HaveProgram;
using pagefold::testing::RunCommand;
using pagefold::testing::ScopedTempDir;
using testing::Block;
using testing::DecodeWithJbig2dec;
using testing::SamePixels;

// Two copies of a 10 x 10 block; the second has one more pixel on its right, just outside the
// symbol's box but inside its component's.
struct TwoCopies {
  BilevelBitmap page{80, 40};
  std::vector<BilevelBitmap> symbols{Block(10, 10)};
  std::vector<SymbolInstance> instances{{0, 10, 10, 0}, {0, 40, 10, 1}};
  // The second box is 11 wide, so it spans columns 40..50 and holds the extra pixel at (50, 15)
  // set in the constructor, while the first box matches the symbol exactly.
  std::vector<PageBox> boxes{{10, 10, 10, 10}, {40, 10, 11, 10}};

  TwoCopies() {
    for (std::int32_t y = 10; y < 20; ++y) {
      for (std::int32_t x = 0; x < 10; ++x) {
        page.SetBlack(10 + x, y, true);
        page.SetBlack(40 + x, y, true);
      }
    }
    // Column 50 is one past the second copy's columns 40..49, and row 15 is the sixth of rows
    // 10..19, so in the second box it lands at (10, 5).
    page.SetBlack(50, 15, true);
  }
};

TEST(ExactInstancesTest, RefinesOnlyTheInstanceThatDiffersToThePagesPixels) {
  const TwoCopies copies;
  // The last argument is the number of refinements allowed; only the second instance differs, so
  // one suffices.
  const auto exact =
      ExactInstances(copies.page, copies.symbols, copies.instances, copies.boxes, {}, 1);
  ASSERT_TRUE(exact.has_value());
  ASSERT_EQ(exact->size(), 2u);
  // A width of 0 marks the first instance, whose pixels already match the page, as coded by its
  // symbol alone.
  EXPECT_EQ((*exact)[0].bitmap.Width(), 0);
  const ExactInstance& refined = (*exact)[1];
  EXPECT_EQ(refined.x, 40);
  EXPECT_EQ(refined.y, 10);
  ASSERT_EQ(refined.bitmap.Width(), 11);
  ASSERT_EQ(refined.bitmap.Height(), 10);
  // (10, 5) is page pixel (50, 15) seen from the box origin (40, 10); the pixel above it is white
  // on the page and must stay white.
  EXPECT_TRUE(refined.bitmap.IsBlack(10, 5));
  EXPECT_FALSE(refined.bitmap.IsBlack(10, 4));
  EXPECT_EQ(RefinementsOf(*exact).size(), 2u);
}

TEST(ExactInstancesTest, GivesUpWhereRefinementsCannotOrMayNotMakeThePageExact) {
  {
    const TwoCopies copies;
    EXPECT_FALSE(ExactInstances(copies.page, copies.symbols, copies.instances, copies.boxes, {}, 0))
        << "one refinement needed, none allowed";
  }
  {
    TwoCopies copies;
    // The stray pixel lies outside both boxes, so no refinement can reach it even though two are
    // allowed.
    copies.page.SetBlack(70, 35, true);  // in no instance's box
    EXPECT_FALSE(
        ExactInstances(copies.page, copies.symbols, copies.instances, copies.boxes, {}, 2));
  }
  {
    TwoCopies copies;
    copies.page.SetBlack(50, 15, false);
    // Moving the only difference out of every box leaves no instance whose refinement could cover
    // it.
    copies.page.SetBlack(70, 35, true);
    EXPECT_FALSE(ExactInstances(copies.page, copies.symbols, copies.instances, copies.boxes, {}, 2))
        << "the only difference lies in no box";
  }
  {
    TwoCopies copies;
    copies.page.SetBlack(50, 15, false);
    // With the extra pixel gone both copies match their symbol, so an allowance of zero is enough.
    const auto exact =
        ExactInstances(copies.page, copies.symbols, copies.instances, copies.boxes, {}, 0);
    ASSERT_TRUE(exact.has_value()) << "already exact";
    EXPECT_TRUE(RefinementsOf(*exact).empty());
  }
}

// A sheet of quotes, brackets and accents in Times Italic: its glyphs' majority votes differ
// from some copies by a few pixels, enough for OCR to read ' as ’ or { as f.
BilevelBitmap PunctuationSheet(const ScopedTempDir& dir, const std::string& pointSize) {
  const std::string path = dir.File("sheet-" + pointSize + ".pbm");
  const auto rendered =
      RunCommand({"convert",
                  "-size",
                  "2480x700",
                  "xc:white",
                  "-density",
                  "300",
                  "-font",
                  "Times-Italic",
                  "-pointsize",
                  pointSize,
                  "-fill",
                  "black",
                  "-annotate",
                  "+150+150",
                  "It's the cat's toy; don't 'quote' me (ok).\n"
                  "Values: [1, 2, 3] {a; b} (x - y) -- end...\n"
                  "Caf\u00e9, na\u00efve, r\u00e9sum\u00e9, \u00fcber, d\u00e9j\u00e0 vu.\n"
                  "Numbers 13579 and 24680, 1l1 I1l |1| 0O0.\n",
                  "-threshold",
                  "50%",
                  "-type",
                  "bilevel",
                  path});
  EXPECT_EQ(rendered.exitCode, 0) << rendered.output;
  const auto image = DecodeImage(path, 0);
  // A failed render or decode yields an empty bitmap, which the caller's width check then reports.
  return image ? ThresholdToBilevel(image->bitmap, 128) : BilevelBitmap();
}

TEST(ExactPagesTest, CleanPagesComeBackExactlyInSymbolMode) {
  for (const char* program : {"convert", "jbig2dec"}) {
    if (!HaveProgram(program)) {
      GTEST_SKIP() << program << " is not installed";
    }
  }
  const ScopedTempDir dir;
  const std::vector<BilevelBitmap> pages = {PunctuationSheet(dir, "11"),
                                            PunctuationSheet(dir, "12")};
  ASSERT_GT(pages[0].Width(), 0);
  const EncoderOptions options{true, 0.4005};
  for (const BilevelBitmap& page : pages) {
    const auto decoded = DecodeWithJbig2dec(dir, EncodeJbig2File(page, options));
    ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
    EXPECT_TRUE(SamePixels(*decoded.page, page));
  }
  // Both sheets also go into one multi-page file, from which jbig2dec must hand back two pages in
  // order.
  const auto decoded = DecodeWithJbig2dec(dir, EncodeJbig2Pages(pages, options));
  ASSERT_EQ(decoded.pages.size(), 2u) << decoded.run.output;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_TRUE(SamePixels(decoded.pages[p], pages[p])) << "page " << p + 1 << " of two";
  }
}

// On a scan nearly every mark differs from its symbol; exactness would cost far more than the
// allowance, so symbol mode stays lossy there and well below the exact coding.
TEST(ExactPagesTest, ScansStayLossy) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const auto image = DecodeImage(CorpusPath("tesseract-test/eurotext.tif"), 0);
  ASSERT_TRUE(image.has_value());
  const BilevelBitmap page = ThresholdToBilevel(image->bitmap, 128);
  const std::vector<std::uint8_t> lossy = EncodeJbig2File(page, {true, 0.4005});
  // The third option field asks for exact coding, the size the lossy file is measured against.
  const std::vector<std::uint8_t> exact = EncodeJbig2File(page, {true, 0.4005, true});
  // The lossy file must be under 80% of the exact one; for example, an exact file of 100000 bytes
  // allows at most 79999 lossy bytes.
  EXPECT_LT(static_cast<double>(lossy.size()), 0.8 * static_cast<double>(exact.size()));
  const ScopedTempDir dir;
  const auto decoded = DecodeWithJbig2dec(dir, lossy);
  ASSERT_TRUE(decoded.page.has_value()) << decoded.run.output;
  // The decoded scan must differ from the input, showing that symbol mode did not make this page
  // exact.
  EXPECT_FALSE(SamePixels(*decoded.page, page));
}

}  // namespace
}  // namespace pagefold::jbig2
