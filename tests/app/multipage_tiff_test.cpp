/*
 * Tests building one multipage TIFF from a list of image files, checking each page's size, sample
 * layout, compression and resolution as libtiff reads them back. The fixture writes a JPEG, a
 * three-page TIFF with bilevel, grey and colour pages, and a PNG made by ImageMagick's convert. It
 * also records the progress callbacks: the count passed at start and the source path of each step.
 * The tests cover list order, duplicates, replacing an old output, a non-image in mid-list, an
 * output that names an input, and the command-line tool.
 */
#include "tifftool/multipage_tiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>

#include "image/image_writers.h"
#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::RunCommand;
using testing::ScopedTempDir;

// One page of a TIFF as libtiff reads it.
struct PageLayout {
  // Fields start at zero, so any tag that libtiff leaves unread shows up as 0 in a failed
  // comparison.
  std::uint32_t width = 0, height = 0;
  std::uint16_t bitsPerSample = 0, samplesPerPixel = 0, compression = 0;
  float dpiX = 0, dpiY = 0;
  // The defaulted comparison checks all seven fields, so whole page lists can be compared in one
  // expectation.
  bool operator==(const PageLayout&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageLayout& page) {
  return out << page.width << "x" << page.height << " " << page.bitsPerSample << "x"
             << page.samplesPerPixel << " compression " << page.compression << " " << page.dpiX
             << "/" << page.dpiY << " dpi";
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::vector<PageLayout> PagesOf(const std::string& path) {
  std::vector<PageLayout> pages;
  // TiffCloser closes the file on every return. A path that cannot be opened gives an empty list,
  // which then differs from any expected pages.
  const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "r"));
  if (!tiff) {
    return pages;
  }
  // Each pass records the current directory. TIFFReadDirectory returns 0 after the last one, so a
  // file of N pages gives N entries.
  do {
    PageLayout page;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &page.height);
    // The defaulted reads return the TIFF default when a writer leaves a tag out, for example one
    // sample per pixel.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &page.compression);
    // Resolution has no default here, so a missing tag leaves 0.
    TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &page.dpiX);
    TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &page.dpiY);
    pages.push_back(page);
  } while (TIFFReadDirectory(tiff.get()));
  return pages;
}

class MultipageTiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
    RgbBitmap photo(64, 48);
    WriteJpeg(A(), photo, {150, 150}, 80);
    BilevelBitmap text(90, 40);
    text.SetBlack(3, 4, true);
    // The first write creates b.tif and the next two append to it, giving three pages with
    // different depths, compressions and resolutions. The expected output has all of them in LZW.
    WriteTiff(B(), text, {300, 300}, TiffCompression::CcittG4, TiffWriteMode::NewFile);
    WriteTiff(B(), GreyBitmap(30, 20), {200, 200}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
    WriteTiff(B(), RgbBitmap(12, 10), {72, 72}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
    // A 16 x 12 gradient at 120 pixels per inch, forced to 24-bit PNG so that it reads back as
    // three 8-bit samples.
    ASSERT_EQ(RunCommand({"convert", "-size", "16x12", "gradient:red-blue", "-units",
                          "PixelsPerInch", "-density", "120", "PNG24:" + C()})
                  .exitCode,
              0);
  }

  std::string A() const { return dir_.File("a.jpg"); }
  std::string B() const { return dir_.File("b.tif"); }
  std::string C() const { return dir_.File("c.png"); }
  // The output is placed in a folder that SetUp never creates, so the build has to create it.
  std::string Out() const { return dir_.File("new folder/out.tif"); }

  ScopedTempDir dir_;
  // A value of -1 means the start callback was never called.
  int started_ = -1;
  std::vector<std::string> steps_;
  const TiffBuildStart start_ = [this](int count) { started_ = count; };
  const TiffBuildStep step_ = [this](const std::string& source) { steps_.push_back(source); };
};

constexpr std::uint16_t kLzw = COMPRESSION_LZW;

// a.jpg, the three pages of b.tif, c.png: each keeps its layout and resolution, all LZW.
const std::vector<PageLayout> kFivePages = {
    {64, 48, 8, 3, kLzw, 150, 150}, {90, 40, 1, 1, kLzw, 300, 300}, {30, 20, 8, 1, kLzw, 200, 200},
    {12, 10, 8, 3, kLzw, 72, 72},   {16, 12, 8, 3, kLzw, 120, 120},
};

TEST_F(MultipageTiffTest, EveryImageOfEveryFileBecomesOnePageInListOrder) {
  BuildMultipageTiff({A(), B(), C()}, Out(), start_, step_);
  EXPECT_EQ(PagesOf(Out()), kFivePages);
  // The start count is the number of files (3), not the number of pages (5).
  EXPECT_EQ(started_, 3);
  EXPECT_EQ(steps_, (std::vector<std::string>{A(), B(), C()}));
  const auto info = RunCommand({"tiffinfo", Out()});
  EXPECT_EQ(info.exitCode, 0) << info.output;
}

TEST_F(MultipageTiffTest, AFileListedTwiceGivesItsPagesTwiceAndAnOldOutputIsReplaced) {
  // The old output is not a TIFF at all; it must be replaced rather than appended to.
  testing::WriteFileBytes(dir_.File("old.tif"), "old contents");
  BuildMultipageTiff({C(), C()}, dir_.File("old.tif"), start_, step_);
  EXPECT_EQ(PagesOf(dir_.File("old.tif")), (std::vector<PageLayout>{kFivePages[4], kFivePages[4]}));
}

TEST_F(MultipageTiffTest, ATextFileStopsTheBuildAndThePagesBeforeItStay) {
  const std::string text = dir_.File("notes.txt");
  testing::WriteFileBytes(text, "just some words\n");
  try {
    BuildMultipageTiff({A(), text, C()}, Out(), start_, step_);
    FAIL() << "a text file is not an image";
  } catch (const Error& error) {
    // The message starts with a fixed text and ends with "\r\n" followed by the failing path.
    EXPECT_EQ(std::string(error.what()).rfind("文件不是合法的图像文件!", 0), 0u) << error.what();
    EXPECT_TRUE(std::string(error.what()).ends_with("\r\n" + text)) << error.what();
  }
  // The page from a.jpg, written before the failure, stays in the output.
  EXPECT_EQ(PagesOf(Out()), std::vector<PageLayout>{kFivePages[0]});
}

TEST_F(MultipageTiffTest, AnOutputThatIsAlsoAListedFileIsRefusedUntouched) {
  const std::string before = testing::ReadFileBytes(B());
  // The "/./" spelling names b.tif by a different string. The build must still see that it is the
  // same file and refuse before calling start.
  const std::string sameFile = dir_.Path().string() + "/./b.tif";
  EXPECT_THROW(BuildMultipageTiff({A(), B()}, sameFile, start_, step_), Error);
  EXPECT_EQ(testing::ReadFileBytes(B()), before);
  EXPECT_EQ(started_, -1) << "nothing was started";
}

TEST_F(MultipageTiffTest, CommandLineWritesTheSameFile) {
  const auto result = RunCommand({PAGEFOLD_CLI, "tiff", Out(), A(), B(), C()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(PagesOf(Out()), kFivePages);
  const auto missing = RunCommand({PAGEFOLD_CLI, "tiff", Out(), dir_.File("gone.png")});
  // A missing input ends the tool with exit code 2, and the path follows the fixed message
  // directly.
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.output.find("文件不存在!" + dir_.File("gone.png")), std::string::npos)
      << missing.output;
}

}  // namespace
}  // namespace pagefold
