/*
 * Checks the TIFF writer by writing pages with WriteTiff and reading them back with outside tools.
 * tiffinfo and tiffdump report the tags and strip layout, and ImageMagick decodes the pixels so
 * they can be compared against SamplesOf of the bitmap written. The cases cover each compression
 * and layout pairing, a large single-strip G4 page, several pages appended to one file, NewFile
 * replacing a multi-page file, and writes that must throw.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MagickSamples;
using testing::NamesIn;
using testing::PatternBilevel;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::SamplesOf;
using testing::ScopedTempDir;
using ::testing::SizeIs;
using testing::SmoothGrey;
using testing::SmoothRgb;

// tiffinfo's description of each directory (page) of a file, in order.
std::vector<std::string> DirectoriesOf(const std::string& path) {
  // EXPECT_EQ rather than ASSERT lets a failing tiffinfo still return its parsed output, so the
  // size checks in the callers report what was found.
  const testing::CommandResult result = RunCommand({"tiffinfo", path});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string marker = "TIFF Directory at offset";
  std::vector<std::string> directories;
  // Each directory runs from its marker to the next marker; for the last one the next position is
  // npos, so substr takes the rest of the output. Output with no marker gives an empty vector.
  for (std::size_t at = result.output.find(marker); at != std::string::npos;) {
    const std::size_t next = result.output.find(marker, at + marker.size());
    directories.push_back(result.output.substr(at, next - at));
    at = next;
  }
  return directories;
}

// Bilevel and grey pages both map to "gray", because SamplesOf reads a bilevel page as 8-bit grey
// with black 0 and white 255.
std::string LayoutOf(const Bitmap& bitmap) {
  return testing::ComponentsOf(bitmap) == 3 ? "rgb" : "gray";
}

struct TiffCase {
  std::string name;
  std::function<Bitmap()> make;  // the page written
  TiffCompression compression;
  std::vector<std::string> tags;  // lines tiffinfo must print for the page
};

class TiffPage : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffPage, CarriesItsLayoutResolutionAndExactPixels) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.tif");
  const Bitmap bitmap = GetParam().make();
  // The horizontal and vertical resolutions differ, so a swap would show up as "200, 300" and fail
  // the check below.
  WriteTiff(path, bitmap, {300, 200}, GetParam().compression, TiffWriteMode::NewFile);

  const std::vector<std::string> directories = DirectoriesOf(path);
  ASSERT_THAT(directories, SizeIs(1));
  EXPECT_THAT(directories[0], HasSubstr("Resolution: 300, 200 pixels/inch"));
  for (const std::string& tag : GetParam().tags) {
    EXPECT_THAT(directories[0], HasSubstr(tag));
  }
  EXPECT_EQ(MagickSamples(path, LayoutOf(bitmap)), SamplesOf(bitmap));
}

// Bilevel pages must be tagged min-is-white and grey pages min-is-black. Only the G4 case pins
// Rows/Strip.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffPage,
    ::testing::Values(
        // G4 keeps the whole page in one strip: rows per strip equal the height.
        TiffCase{"BilevelG4",
                 [] { return Bitmap{PatternBilevel(37, 11)}; },
                 TiffCompression::CcittG4,
                 {"Compression Scheme: CCITT Group 4", "Photometric Interpretation: min-is-white",
                  "Bits/Sample: 1", "Samples/Pixel: 1", "Rows/Strip: 11"}},
        TiffCase{"BilevelLzw",
                 [] { return Bitmap{PatternBilevel(37, 11)}; },
                 TiffCompression::Lzw,
                 {"Compression Scheme: LZW", "Photometric Interpretation: min-is-white",
                  "Bits/Sample: 1", "Samples/Pixel: 1"}},
        TiffCase{"GreyLzw",
                 [] { return Bitmap{SmoothGrey()}; },
                 TiffCompression::Lzw,
                 {"Compression Scheme: LZW", "Photometric Interpretation: min-is-black",
                  "Bits/Sample: 8", "Samples/Pixel: 1"}},
        TiffCase{"RgbLzw",
                 [] { return Bitmap{SmoothRgb()}; },
                 TiffCompression::Lzw,
                 {"Compression Scheme: LZW", "Photometric Interpretation: RGB color",
                  "Bits/Sample: 8", "Samples/Pixel: 3"}}),
    testing::ParamName());

// Checks that G4 output stays a single strip on a page much larger than the default 37 by 11
// pattern.
TEST(TiffWriter, LargeG4PageIsOneStripThatDecodesExactly) {
  const ScopedTempDir dir;
  const std::string path = dir.File("page.tif");
  const BilevelBitmap bitmap = PatternBilevel(1240, 1754);
  WriteTiff(path, bitmap, {150, 150}, TiffCompression::CcittG4, TiffWriteMode::NewFile);

  const testing::CommandResult dump = RunCommand({"tiffdump", path});
  // A count of 1 in tiffdump's StripOffsets entry means the whole page is one strip.
  EXPECT_THAT(dump.output, HasSubstr("StripOffsets (273) LONG (4) 1<"));
  EXPECT_EQ(MagickSamples(path, "gray"), SamplesOf(bitmap));
}

TEST(TiffWriter, AppendedPagesKeepTheirOwnLayoutAndResolution) {
  const ScopedTempDir dir;
  const std::string path = dir.File("book.tif");
  // The three pages differ in layout, size and resolution. A page that inherited anything from the
  // page before it would therefore fail its own directory's checks.
  const Bitmap pages[] = {PatternBilevel(), SmoothRgb(40, 30), SmoothGrey(25, 20)};
  // AppendPage on a missing file starts it.
  WriteTiff(path, pages[0], {300, 300}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  WriteTiff(path, pages[1], {72, 72}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  WriteTiff(path, pages[2], {200, 100}, TiffCompression::Lzw, TiffWriteMode::AppendPage);

  // Three appends still leave only the one file, with no temporary files beside it.
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("book.tif"));

  const std::vector<std::string> directories = DirectoriesOf(path);
  ASSERT_THAT(directories, SizeIs(3));
  EXPECT_THAT(directories[0], HasSubstr("Bits/Sample: 1"));
  EXPECT_THAT(directories[0], HasSubstr("Resolution: 300, 300 pixels/inch"));
  EXPECT_THAT(directories[1], HasSubstr("Samples/Pixel: 3"));
  EXPECT_THAT(directories[1], HasSubstr("Resolution: 72, 72 pixels/inch"));
  EXPECT_THAT(directories[2], HasSubstr("Photometric Interpretation: min-is-black"));
  EXPECT_THAT(directories[2], HasSubstr("Resolution: 200, 100 pixels/inch"));
  for (int page = 0; page < 3; ++page) {
    // The "[n]" suffix makes ImageMagick decode only page n, so each page's pixels are checked on
    // their own.
    EXPECT_EQ(MagickSamples(path + "[" + std::to_string(page) + "]", LayoutOf(pages[page])),
              SamplesOf(pages[page]))
        << "page " << page;
  }
}

TEST(TiffWriter, NewFileReplacesAnExistingMultiPageFile) {
  const ScopedTempDir dir;
  const std::string path = dir.File("book.tif");
  for (int page = 0; page < 2; ++page) {
    // Two appends build a two-page grey file. NewFile must drop both pages, not add a third.
    WriteTiff(path, SmoothGrey(), {300, 300}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  }
  WriteTiff(path, PatternBilevel(), {300, 300}, TiffCompression::CcittG4, TiffWriteMode::NewFile);
  const std::vector<std::string> directories = DirectoriesOf(path);
  ASSERT_THAT(directories, SizeIs(1));
  EXPECT_THAT(directories[0], HasSubstr("CCITT Group 4"));
}

TEST(TiffWriter, RefusesG4ForAColourPageAndWritesNothing) {
  const ScopedTempDir dir;
  // G4 is refused for both colour and grey pages, so only bilevel bitmaps may use it.
  EXPECT_THROW(WriteTiff(dir.File("page.tif"), SmoothRgb(), {300, 300}, TiffCompression::CcittG4,
                         TiffWriteMode::NewFile),
               ImageWriteError);
  EXPECT_THROW(WriteTiff(dir.File("page.tif"), SmoothGrey(), {300, 300}, TiffCompression::CcittG4,
                         TiffWriteMode::NewFile),
               ImageWriteError);
  // Neither refused write may leave a file, not even an empty one.
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

TEST(TiffWriter, AppendingToANonTiffFileFailsAndLeavesItUnchanged) {
  const ScopedTempDir dir;
  const std::string path = dir.File("notes.tif");
  // The existing bytes are not a TIFF, so an append must throw rather than overwrite them.
  testing::WriteFileBytes(path, "plain text, not a TIFF");
  EXPECT_THROW(
      WriteTiff(path, SmoothGrey(), {300, 300}, TiffCompression::Lzw, TiffWriteMode::AppendPage),
      ImageWriteError);
  // Both the contents and the folder listing must be unchanged: no partial write and no leftover
  // temporary file.
  EXPECT_EQ(ReadFileBytes(path), "plain text, not a TIFF");
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre("notes.tif"));
}

}  // namespace
}  // namespace pagefold
