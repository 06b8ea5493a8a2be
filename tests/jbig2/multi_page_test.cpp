/*
 * Encodes several pages into one file and checks both its segment structure and what jbig2dec
 * makes of it. The first test reads the segment headers straight from the bytes with
 * ReadSegmentHeaders. For each mode it counts page information segments, dictionaries of no page
 * and text regions, and checks which segments each text region refers to. It then requires every
 * page back pixel for pixel. The second test renders ten pages of text with ImageMagick and
 * requires the shared encoding to be at most four fifths of the pages encoded one by one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/jbig2_encoder.h"
#include "jbig2/multi_page_encoder.h"
#include "jbig2_test_helpers.h"

namespace pagefold::jbig2 {
namespace {

using pagefold::testing::HaveProgram;
using pagefold::testing::RunCommand;
using pagefold::testing::ScopedTempDir;
using testing::DecodeWithJbig2dec;
using testing::SamePixels;
using testing::ScatteredShapesPage;

// A segment header as read back from a file (T.88 7.2), short forms only.
struct SegmentHeader {
  std::uint32_t number = 0;
  // Low six bits of the header flags.
  int type = 0;
  // Zero for a segment associated with no page.
  std::uint32_t page = 0;
  std::vector<std::uint32_t> referredTo;
};

// Big-endian: the bytes 00 00 01 02 give 258; at() throws on a truncated file instead of reading
// past it.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& file, std::size_t at) {
  return std::uint32_t{file.at(at)} << 24 | std::uint32_t{file.at(at + 1)} << 16 |
         std::uint32_t{file.at(at + 2)} << 8 | file.at(at + 3);
}

std::vector<SegmentHeader> ReadSegmentHeaders(const std::vector<std::uint8_t>& file) {
  std::vector<SegmentHeader> segments;
  // 8-byte identifier, 1 flags byte and a 4-byte page count.
  std::size_t at = 13;  // identifier, flags, page count
  while (at < file.size()) {
    SegmentHeader segment;
    segment.number = ReadU32(file, at);
    const std::uint8_t flags = file.at(at + 4);
    segment.type = flags & 0x3F;
    // In the short form the top three bits of this byte hold the count of referred-to segments.
    const int referredCount = file.at(at + 5) >> 5;
    at += 6;
    // Referred-to numbers are as wide as this segment's own number needs: segment 300 refers with
    // 2-byte numbers, segment 70000 with 4-byte ones.
    const std::size_t numberSize = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
    for (int i = 0; i < referredCount; ++i, at += numberSize) {
      std::uint32_t referred = 0;
      for (std::size_t b = 0; b < numberSize; ++b) {
        referred = referred << 8 | file.at(at + b);
      }
      segment.referredTo.push_back(referred);
    }
    // Flag 0x40 widens the page association from one byte to four.
    if ((flags & 0x40) != 0) {
      segment.page = ReadU32(file, at);
      at += 4;
    } else {
      segment.page = file.at(at++);
    }
    // Skips the 4-byte data length and the data itself, leaving at on the next header.
    at += 4 + ReadU32(file, at);
    segments.push_back(segment);
  }
  return segments;
}

// Segment type codes of T.88: symbol dictionary, immediate text region and page information.
constexpr int kSymbolDictionary = 0;
constexpr int kTextRegion = 6;
constexpr int kPageInformation = 48;

struct PagesCase {
  const char* name;
  bool symbolMode;
  bool lossless;
};

class MultiPageTest : public ::testing::TestWithParam<PagesCase> {};

// Pages of the same shapes in other places (every shape on every page) come back exactly, each
// page in its own size. In lossy symbol mode one dictionary of no page holds the shapes and every
// page's text region refers to it; coded exactly (lossless, or generic mode where symbols are
// smaller), each page refines against symbols of its own.
TEST_P(MultiPageTest, PagesComeBackExactlyAroundOneSharedDictionary) {
  if (!HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "jbig2dec is not installed";
  }
  const std::vector<BilevelBitmap> pages = {ScatteredShapesPage(600, 400, 1),
                                            ScatteredShapesPage(480, 480, 2),
                                            ScatteredShapesPage(520, 300, 3)};
  EncoderOptions options;
  options.symbolMode = GetParam().symbolMode;
  options.lossless = GetParam().lossless;
  // Decides which of the two reference checks below applies to the text regions.
  const bool shared = options.symbolMode && !options.lossless;
  const std::vector<std::uint8_t> file = EncodeJbig2Pages(pages, options);

  const std::vector<SegmentHeader> segments = ReadSegmentHeaders(file);
  int pageInformations = 0;
  int sharedDictionaries = 0;
  int textRegions = 0;
  // Filled as headers are read, so at() below throws if a text region refers to a segment that
  // comes later in the file.
  std::map<std::uint32_t, std::uint32_t> pageOfSegment;
  for (const SegmentHeader& segment : segments) {
    pageOfSegment[segment.number] = segment.page;
    // The comparison adds one or zero.
    pageInformations += segment.type == kPageInformation;
    if (segment.type == kSymbolDictionary && segment.page == 0) {
      ++sharedDictionaries;
      EXPECT_EQ(segment.number, 0u);
    }
    if (segment.type == kTextRegion) {
      ++textRegions;
      ASSERT_FALSE(segment.referredTo.empty());
      if (shared) {
        EXPECT_EQ(segment.referredTo.front(), 0u);
      } else {
        for (const std::uint32_t referred : segment.referredTo) {
          // Every segment this text region refers to belongs to the region's own page.
          EXPECT_EQ(pageOfSegment.at(referred), segment.page);
        }
      }
    }
  }
  EXPECT_EQ(pageInformations, 3);
  EXPECT_EQ(sharedDictionaries, shared ? 1 : 0);
  EXPECT_EQ(textRegions, 3) << "the shapes repeat, so symbols pay in every mode";

  const ScopedTempDir dir;
  const auto decoded = DecodeWithJbig2dec(dir, file);
  ASSERT_EQ(decoded.pages.size(), pages.size()) << decoded.run.output;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(SamePixels(decoded.pages[i], pages[i])) << "page " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, MultiPageTest,
                         ::testing::Values(PagesCase{"Symbols", true, false},
                                           PagesCase{"Lossless", true, true},
                                           PagesCase{"Generic", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> Words() {
  return {"the",   "of",      "and",   "to",    "in",    "is",     "that",  "for",     "it",
          "was",   "with",    "be",    "by",    "on",    "not",    "this",  "are",     "from",
          "which", "have",    "an",    "they",  "were",  "their",  "one",   "been",    "would",
          "more",  "when",    "there", "could", "other", "people", "world", "through", "between",
          "never", "against", "still", "great", "Large", "Every",  "where", "before",  "quick"};
}

// Ten pages of running text, each paragraph in another font and size, rendered at 300 dpi.
std::vector<BilevelBitmap> RenderTextPages(const ScopedTempDir& dir) {
  const std::vector<std::string> words = Words();
  const std::vector<const char*> fonts = {"DejaVu-Serif", "DejaVu-Sans", "DejaVu-Serif-Bold",
                                          "DejaVu-Sans-Oblique"};
  // A fixed seed gives the same words, sizes and commas on every run.
  std::mt19937 random(5);
  std::vector<BilevelBitmap> pages;
  for (int page = 0; page < 10; ++page) {
    std::vector<std::string> command = {"convert",  "-size", "1500x1400", "xc:white",
                                        "-density", "300",   "-fill",     "black"};
    int y = 80;
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      // 9, 10 or 11 points.
      const int size = 9 + static_cast<int>(random() % 3);
      command.insert(command.end(), {"-font", fonts[(page + paragraph) % fonts.size()],
                                     "-pointsize", std::to_string(size)});
      for (int line = 0; line < 5; ++line) {
        std::string text;
        // Each line gets at least 40 characters; about one word in twelve is followed by a comma.
        while (text.size() < 40) {
          text += words[random() % words.size()] + (random() % 12 == 0 ? ", " : " ");
        }
        command.insert(command.end(), {"-annotate", "+60+" + std::to_string(y), text});
        // Line advance is points to pixels at 300 dpi, times 1.3, truncating at each step: 10 pt
        // gives 3000/72 = 41, then 533/10 = 53 rows. At 11 pt the fifteen lines take 870 rows, so
        // the text and its gaps fit inside the 1400 rows.
        y += size * 300 / 72 * 13 / 10;
      }
      y += 40;
    }
    const std::string path = dir.File("page" + std::to_string(page) + ".pbm");
    command.insert(command.end(), {"-threshold", "50%", "-type", "bilevel", path});
    EXPECT_EQ(RunCommand(command).exitCode, 0);
    const auto image = DecodeImage(path, 0);
    // An empty result makes the caller's size check fail and stop the test.
    if (!image) {
      ADD_FAILURE() << "the rendered page " << page << " cannot be read";
      return {};
    }
    pages.push_back(ThresholdToBilevel(image->bitmap));
  }
  return pages;
}

// The words recur from page to page, so most symbols are coded once for the document instead of
// once per page.
TEST(MultiPageTextTest, TenPagesTakeAtMostFourFifthsOfThemPageByPage) {
  if (!HaveProgram("convert") || !HaveProgram("jbig2dec")) {
    GTEST_SKIP() << "ImageMagick convert or jbig2dec is not installed";
  }
  const ScopedTempDir dir;
  const std::vector<BilevelBitmap> pages = RenderTextPages(dir);
  ASSERT_EQ(pages.size(), 10u);
  EncoderOptions options;
  options.symbolMode = true;
  std::size_t pageByPage = 0;
  for (const BilevelBitmap& page : pages) {
    // Each page encoded alone as its own file, sizes summed.
    pageByPage += EncodeJbig2File(page, options).size();
  }
  const std::vector<std::uint8_t> shared = EncodeJbig2Pages(pages, options);
  // Integer form of shared <= 4/5 of page by page: 100000 bytes page by page allows 80000 shared.
  EXPECT_LE(shared.size() * 5, pageByPage * 4)
      << shared.size() << " bytes shared, " << pageByPage << " page by page";
  const auto decoded = DecodeWithJbig2dec(dir, shared);
  ASSERT_EQ(decoded.pages.size(), pages.size()) << decoded.run.output;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Only page sizes are compared here.
    EXPECT_EQ(decoded.pages[i].Width(), pages[i].Width());
    EXPECT_EQ(decoded.pages[i].Height(), pages[i].Height());
  }
}

}  // namespace
}  // namespace pagefold::jbig2
