/*
 * Tests ImageSource, which serves the images of one file across successive requests. Its results
 * in forward, backward and repeated order are compared with a fresh DecodeImageOrRaise per image.
 * FileOpenCounter shows that a conversion's reads open the file no more often for 300 images than
 * for 2. A last test checks that DecodeAndKeepOrRaise hands its decoded image to the next
 * DecodeOrRaise only. Test files come from the TIFF writer, ImageMagick, a generated GIF or the
 * corpus.
 */
#include "image/image_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_reader.h"
#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/file_opens.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;

// Compares every parameter and then the bitmap kind. ASSERT_EQ on the kind returns from this
// helper only, so samples of different bitmap kinds are never compared.
void ExpectSameImage(const DecodedImage& actual, const DecodedImage& expected) {
  EXPECT_EQ(actual.info.Format, expected.info.Format);
  EXPECT_EQ(actual.info.Width, expected.info.Width);
  EXPECT_EQ(actual.info.Height, expected.info.Height);
  EXPECT_EQ(actual.info.DpiX, expected.info.DpiX);
  EXPECT_EQ(actual.info.DpiY, expected.info.DpiY);
  EXPECT_EQ(actual.info.BitsPerSample, expected.info.BitsPerSample);
  EXPECT_EQ(actual.info.SamplesPerPixel, expected.info.SamplesPerPixel);
  EXPECT_EQ(actual.info.ImageCount, expected.info.ImageCount);
  EXPECT_EQ(actual.info.ImageIndex, expected.info.ImageIndex);
  ASSERT_EQ(testing::KindOf(actual.bitmap), testing::KindOf(expected.bitmap));
  EXPECT_EQ(testing::SamplesOf(actual.bitmap), testing::SamplesOf(expected.bitmap));
}

// `pages` pages of 8 x 8 pixels, page i with i + 1 black pixels, as a G4 TIFF.
std::string PagesTiff(const ScopedTempDir& dir, int pages) {
  const std::string path = dir.File("pages-" + std::to_string(pages) + ".tif");
  BilevelBitmap page(8, 8);
  for (int i = 0; i < pages; ++i) {
    // The page is never cleared, so pixels accumulate; for example, page 9 adds (1, 1) to the
    // eight already black. Past 64 pages the positions repeat, but each page's own position stays
    // black.
    page.SetBlack(i % 8, i / 8 % 8, true);
    // Pages are appended to the file, and the name carries the page count so the 2- and 300-page
    // files in one directory stay apart.
    WriteTiff(path, page, {200, 200}, TiffCompression::CcittG4, TiffWriteMode::AppendPage);
  }
  return path;
}

std::string DotsGif(const ScopedTempDir& dir, int frames) {
  const std::string path = dir.File("dots-" + std::to_string(frames) + ".gif");
  testing::WriteFileBytes(path, testing::DotFramesGif(frames));
  return path;
}

// A DCX of three PCX pages of different sizes.
std::string ThreePageDcx(const ScopedTempDir& dir) {
  const std::string path = dir.File("pages.dcx");
  // Three pages of 20 x 10, 13 x 7 and 9 x 9 pixels, written as DCX.
  testing::RunOrThrow({"convert", "-size", "20x10", "plasma:", "-size", "13x7",
                       "gradient:", "-size", "9x9", "pattern:checkerboard", "dcx:" + path});
  return path;
}

struct MultiImageCase {
  const char* name;
  // Builds the file, in the given temporary directory when needed, and returns its path.
  std::string (*file)(const ScopedTempDir& dir);
};

class SourceOrderTest : public ::testing::TestWithParam<MultiImageCase> {};

// Reading on from the image last read gives what reading each image on its own gives, in order,
// backwards and asking for an image twice, with its parameters read before its pixels as a
// conversion reads them.
TEST_P(SourceOrderTest, ImagesReadOnFromTheLastAreThoseReadAlone) {
  ScopedTempDir dir;
  const std::string path = GetParam().file(dir);
  const int count = ReadImageInfoOrRaise(path, 0).ImageCount;
  ASSERT_GE(count, 2);
  std::vector<DecodedImage> alone;
  for (int i = 0; i < count; ++i) {
    alone.push_back(DecodeImageOrRaise(path, i));  // a fresh source for each image
  }
  std::vector<int> order;
  // With 3 images the order is 0, 1, 2, 2, 2, 1, 1, 0, 0: forwards, then backwards with each image
  // asked for twice.
  for (int i = 0; i < count; ++i) {
    order.push_back(i);
  }
  for (int i = count - 1; i >= 0; --i) {
    order.insert(order.end(), {i, i});
  }
  ImageSource source(path);
  for (const int i : order) {
    SCOPED_TRACE("image " + std::to_string(i));
    // Parameters are read before pixels, in the order a conversion uses.
    const ImageInfo info = source.ReadInfoOrRaise(i);
    EXPECT_EQ(info.ImageIndex, i);
    EXPECT_EQ(info.BitsPerSample, alone[i].info.BitsPerSample);
    ExpectSameImage(source.DecodeOrRaise(i), alone[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SourceOrderTest,
    ::testing::Values(
        MultiImageCase{"GifDisposedToBackground",
                       [](const ScopedTempDir&) {
                         return testing::CorpusPath("pillow/gif/dispose_bgnd.gif");
                       }},
        MultiImageCase{"GifDisposedToPrevious",
                       [](const ScopedTempDir&) {
                         return testing::CorpusPath("pillow/gif/dispose_prev.gif");
                       }},
        MultiImageCase{
            "GifAnimation",
            [](const ScopedTempDir&) { return testing::CorpusPath("pillow/gif/iss634.gif"); }},
        MultiImageCase{"GifDots", [](const ScopedTempDir& dir) { return DotsGif(dir, 70); }},
        MultiImageCase{
            "TiffG4Pages",
            [](const ScopedTempDir&) { return testing::CorpusPath("pillow/tiff/g4-multi.tiff"); }},
        MultiImageCase{
            "TiffPalettePages",
            [](const ScopedTempDir&) { return testing::CorpusPath("pillow/tiff/multipage.tiff"); }},
        MultiImageCase{"TiffDirectoryLoop",
                       [](const ScopedTempDir&) {
                         // A directory chain that loops back to the first must still give a finite
                         // image count of at least 2.
                         return testing::CorpusPath("libtiff/test_ifd_loop_to_first.tif");
                       }},
        MultiImageCase{"TiffSubIfdChain",
                       [](const ScopedTempDir&) {
                         return testing::CorpusPath("libtiff/tiff_with_subifd_chain.tif");
                       }},
        MultiImageCase{"TiffWrittenPages",
                       [](const ScopedTempDir& dir) { return PagesTiff(dir, 9); }},
        MultiImageCase{"Dcx", ThreePageDcx}),
    testing::ParamName());

struct OpenCountCase {
  const char* name;
  std::string (*file)(const ScopedTempDir& dir, int images);
};

class SourceOpensTest : public ::testing::TestWithParam<OpenCountCase> {};

// A conversion's reads (each image's parameters, then its pixels, in order) open the file as
// often for 300 images as for 2: the file is read through once, not once per image.
TEST_P(SourceOpensTest, OpensDoNotGrowWithTheImages) {
  ScopedTempDir dir;
  std::vector<int> opens;
  for (const int images : {2, 300}) {
    const std::string path = GetParam().file(dir, images);
    // Counts the opens of this path while the counter exists, so each size is measured on its own.
    testing::FileOpenCounter counter(path);
    ImageSource source(path);
    for (int i = 0; i < images; ++i) {
      ASSERT_EQ(source.ReadInfoOrRaise(i).ImageCount, images);
      const DecodedImage image = source.DecodeOrRaise(i);
      ASSERT_EQ(testing::KindOf(image.bitmap), testing::kBilevelBitmap);
      // Image i is expected to have a black pixel at (i % 8, i / 8 % 8).
      EXPECT_TRUE(std::get<BilevelBitmap>(image.bitmap).IsBlack(i % 8, i / 8 % 8));
    }
    opens.push_back(counter.Opens());
  }
  EXPECT_GE(opens[0], 1);
  // At least one open is needed, and 300 images must take exactly as many opens as 2.
  EXPECT_EQ(opens[1], opens[0]);
}

INSTANTIATE_TEST_SUITE_P(Files, SourceOpensTest,
                         ::testing::Values(OpenCountCase{"Gif", DotsGif},
                                           OpenCountCase{"Tiff", PagesTiff}),
                         testing::ParamName());

// An image decoded to check it is handed over by the next decoding instead of being decoded
// again, and only to that one.
TEST(ImageSourceTest, ImageDecodedToCheckIsDecodedOnce) {
  ScopedTempDir dir;
  const std::string path = dir.File("picture.jpg");
  WriteJpeg(path, testing::SmoothRgb(), {150, 150}, 80);
  const DecodedImage alone = DecodeImageOrRaise(path, 0);

  testing::FileOpenCounter counter(path);
  ImageSource source(path);
  // Only the parameters come back; the decoded pixels stay in the source.
  const ImageInfo checked = source.DecodeAndKeepOrRaise(0);
  EXPECT_EQ(checked.Width, alone.info.Width);
  const int opensToCheck = counter.Opens();
  ExpectSameImage(source.DecodeOrRaise(0), alone);
  // The first DecodeOrRaise receives the kept image, so it opens nothing.
  EXPECT_EQ(counter.Opens(), opensToCheck);
  ExpectSameImage(source.DecodeOrRaise(0), alone);
  // The kept image was handed over once, so the second request must decode again and open the
  // file.
  EXPECT_GT(counter.Opens(), opensToCheck);
}

}  // namespace
}  // namespace pagefold
