/*
 * Checks how JBIG2 files are embedded: a fixture writer produces standalone JBIG2 files, the
 * library loads them into PDFs, and qpdf, the image listing, jbig2dec and mutool read the results
 * back. Byte comparisons cut the fixture at the header sizes given by the constants. Global
 * segments must go into a shared globals stream, and each image stream must hold one page's
 * segments without file framing. Further cases place several pages of one file, count how often
 * the file is opened, and check refusals of the page option.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/file_opens.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::Pdf;
using testing::ReadFileBytes;
using testing::RunReader;
using testing::ScopedTempDir;

// Byte counts of the fixture's parts (T.88 D.4 and 7.2): file header with page count, and a
// segment header with no referred-to segments and a 1-byte page association.
constexpr std::size_t kFileHeader = 13;
// A 4-byte segment number, 1 flags byte, 1 referred-to count byte, 1 page association byte and a
// 4-byte data length make 11.
constexpr std::size_t kSegmentHeader = 11;

// Embeds the file as the only image of a one-page document fitted at 300 dpi. It uses EXPECT
// rather than ASSERT because gtest's ASSERT cannot be used in a function returning a value.
std::string WriteJbig2Pdf(const std::string& jbig2Path, const ScopedTempDir& dir) {
  const std::string path = dir.File("jbig2.pdf");
  auto p = testing::BeginDocument(path);
  EXPECT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  const int image = Pdf().LoadImage(p.get(), "JBIG2", jbig2Path.c_str(), 0, "");
  EXPECT_GE(image, 0) << Pdf().ErrorMessage(p.get());
  EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=300"), 1);
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  return path;
}

// Returns the stream's bytes as stored in the PDF, with no filter undone, so they compare directly
// with the fixture's raw segments.
std::string RawStream(const std::string& pdfPath, int object) {
  return RunReader(
      {"qpdf", "--show-object=" + std::to_string(object), "--raw-stream-data", pdfPath});
}

TEST(Jbig2Embedding, FixtureIsAValidStandaloneFile) {
  const ScopedTempDir dir;
  const testing::Bilevel bitmap = testing::PatternBitmap(120, 90);
  testing::WriteJbig2File(dir.File("page.jb2"), bitmap, true);
  // Decoding with jbig2dec, independently of the library, confirms the fixture itself before other
  // tests rely on it.
  RunReader({"jbig2dec", "-t", "pbm", "-o", dir.File("decoded.pbm"), dir.File("page.jb2")});
  // P4: one bit per pixel, 1 = black, rows padded to whole bytes.
  const std::string pbm = ReadFileBytes(dir.File("decoded.pbm"));
  const std::string header = "P4\n120 90\n";
  ASSERT_EQ(pbm.substr(0, header.size()), header);
  std::size_t mismatches = 0;
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    for (std::uint32_t x = 0; x < bitmap.width; ++x) {
      // Each 120-pixel row fills 120 / 8 = 15 bytes, and bit 7 - x % 8 holds pixel x, most
      // significant first; for example, x = 9 is bit 6 of the row's second byte.
      const auto byte = static_cast<std::uint8_t>(pbm.at(header.size() + y * 15 + x / 8));
      mismatches += ((byte >> (7 - x % 8)) & 1) != bitmap.At(x, y);
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(Jbig2Embedding, GlobalSegmentsMoveToJbig2GlobalsAndFileFramingIsDropped) {
  const ScopedTempDir dir;
  const std::string jbig2Path = dir.File("page.jb2");
  testing::WriteJbig2File(jbig2Path, testing::PatternBitmap(120, 90), true);
  const std::string file = ReadFileBytes(jbig2Path);
  const std::string pdfPath = WriteJbig2Pdf(jbig2Path, dir);

  const auto images = testing::ListImages(pdfPath);
  ASSERT_EQ(images.size(), 1u);
  const std::string dictionary =
      RunReader({"qpdf", "--show-object=" + std::to_string(images[0].object), pdfPath});
  const std::size_t globalsRef = dictionary.find("/JBIG2Globals ");
  ASSERT_NE(globalsRef, std::string::npos) << dictionary;
  // "/JBIG2Globals " is 14 characters, so stoi reads the object number after it and stops at the
  // space before the generation number.
  const int globalsObject = std::stoi(dictionary.substr(globalsRef + 14));

  // The code table segment, header and data, is the whole globals stream.
  const std::size_t globalSize = kSegmentHeader + testing::Jbig2CodeTableData().size();
  // The globals stream must equal the bytes just after the 13-byte file header: one segment header
  // plus the code table data.
  EXPECT_EQ(RawStream(pdfPath, globalsObject), file.substr(kFileHeader, globalSize));
  // The image stream is the page's segments without the file header, the end-of-page and the
  // end-of-file segments (ISO 32000-1 7.4.7).
  const std::size_t pageStart = kFileHeader + globalSize;
  // End-of-page and end-of-file segments carry no data, so they are 11 bytes each, and the page
  // part is what lies between pageStart and the last 22 bytes.
  EXPECT_EQ(RawStream(pdfPath, images[0].object),
            file.substr(pageStart, file.size() - pageStart - 2 * kSegmentHeader));
  EXPECT_EQ(testing::RunCommand({"qpdf", "--check", pdfPath}).exitCode, 0);
}

TEST(Jbig2Embedding, FileWithoutGlobalSegmentsHasNoGlobalsStream) {
  const ScopedTempDir dir;
  const std::string jbig2Path = dir.File("page.jb2");
  // Written with false, the file has no global segments, so the image dictionary must name the
  // JBIG2 filter but no globals.
  testing::WriteJbig2File(jbig2Path, testing::PatternBitmap(120, 90), false);
  const std::string pdfPath = WriteJbig2Pdf(jbig2Path, dir);
  const auto images = testing::ListImages(pdfPath);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].encoding, "jbig2");
  const std::string dictionary =
      RunReader({"qpdf", "--show-object=" + std::to_string(images[0].object), pdfPath});
  EXPECT_THAT(dictionary, HasSubstr("/JBIG2Decode"));
  EXPECT_THAT(dictionary, ::testing::Not(HasSubstr("JBIG2Globals")));
}

// The object number that `key` in the object's dictionary refers to; -1 without one.
int ReferenceIn(const std::string& pdfPath, int object, const std::string& key) {
  const std::string dictionary =
      RunReader({"qpdf", "--show-object=" + std::to_string(object), pdfPath});
  // Matching the key plus a space keeps it from matching a longer key; stoi then reads the number
  // after it, so "/JBIG2Globals 12 0 R" gives 12.
  const std::size_t at = dictionary.find(key + " ");
  return at == std::string::npos ? -1 : std::stoi(dictionary.substr(at + key.size() + 1));
}

// Pages of one JBIG2 file placed in any order, one page twice: every image refers to the one
// globals stream, holds its own page's segments as page 1, and draws that page.
TEST(Jbig2Embedding, PagesOfOneFileShareOneGlobalsStream) {
  const ScopedTempDir dir;
  const std::vector<testing::Bilevel> pages = {testing::PatternBitmap(120, 90),
                                               testing::PatternBitmap(64, 40)};
  const std::string jbig2Path = dir.File("pages.jb2");
  testing::WriteJbig2File(jbig2Path, pages, true);
  const std::string pdfPath = dir.File("pages.pdf");
  // Page 2 comes first and again last, covering out-of-order and repeated pages from the same
  // file.
  const std::vector<int> order = {2, 1, 2};
  {
    auto p = testing::BeginDocument(pdfPath);
    for (const int page : order) {
      EXPECT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
      const std::string options = "page=" + std::to_string(page);
      // The image type is lower case here, so the load also relies on the type being matched
      // regardless of case.
      const int image = Pdf().LoadImage(p.get(), "jbig2", jbig2Path.c_str(), 0, options.c_str());
      ASSERT_GE(image, 0) << Pdf().ErrorMessage(p.get());
      EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=72"), 1);
      // Each image is closed after fitting and the file is loaded again for the next page, yet all
      // images must refer to one globals stream.
      EXPECT_EQ(Pdf().CloseImage(p.get(), image), 1);
      EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
    }
    EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  }
  EXPECT_EQ(testing::RunCommand({"qpdf", "--check", pdfPath}).exitCode, 0);
  const auto images = testing::ListImages(pdfPath);
  ASSERT_EQ(images.size(), order.size());
  // The loop below relies on the listing being in page order, with images[i] being the image on
  // page i + 1.
  const int globals = ReferenceIn(pdfPath, images[0].object, "/JBIG2Globals");
  ASSERT_GT(globals, 0);
  EXPECT_EQ(
      RunReader({"qpdf", "--show-object=" + std::to_string(globals), "--raw-stream-data", pdfPath}),
      ReadFileBytes(jbig2Path).substr(kFileHeader, kSegmentHeader + 10));
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(ReferenceIn(pdfPath, images[i].object, "/JBIG2Globals"), globals);
    const std::string stream = RawStream(pdfPath, images[i].object);
    // The page association byte of the page information segment's header.
    ASSERT_GT(stream.size(), 6u);
    // Offset 6 follows the 4-byte segment number, the flags byte and the referred-to count. Each
    // image must call its page 1, whatever its page number in the file.
    EXPECT_EQ(stream[6], '\x01');
    const testing::Bilevel& expected = pages[order[i] - 1];
    EXPECT_EQ(images[i].width, expected.width);
    const std::string rendered = dir.File("page.pgm");
    RunReader({"mutool", "draw", "-q", "-r", "72", "-c", "gray", "-o", rendered, pdfPath,
               std::to_string(i + 1)});
    const testing::Raster raster = testing::ReadPnm(rendered);
    ASSERT_EQ(raster.width, expected.width);
    ASSERT_EQ(raster.height, expected.height);
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < expected.height; ++y) {
      for (std::uint32_t x = 0; x < expected.width; ++x) {
        // A gray sample below 128 counts as black, to match a 1 in the expected bitmap.
        mismatches += (raster.samples[y * raster.width + x] < 128) != expected.At(x, y);
      }
    }
    EXPECT_EQ(mismatches, 0u) << "page " << i + 1;
  }
}

// Pages of one file placed one after another read the file once; a file written at that path
// in the meantime, as a new file or over the old one, is read again, so that each image shows
// the file as it stood when the image was loaded.
TEST(Jbig2Embedding, PagesOfOneFileReadItOnceUntilItChanges) {
  const ScopedTempDir dir;
  const std::string jbig2Path = dir.File("pages.jb2");
  const testing::Bilevel wide = testing::PatternBitmap(120, 90);
  const testing::Bilevel small = testing::PatternBitmap(64, 40);
  const testing::Bilevel tall = testing::PatternBitmap(50, 100);
  testing::WriteJbig2File(jbig2Path, {wide, small}, true);
  const std::string pdfPath = dir.File("pages.pdf");
  auto p = testing::BeginDocument(pdfPath);
  const auto place = [&](int page) {
    EXPECT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
    const std::string options = "page=" + std::to_string(page);
    const int image = Pdf().LoadImage(p.get(), "JBIG2", jbig2Path.c_str(), 0, options.c_str());
    ASSERT_GE(image, 0) << Pdf().ErrorMessage(p.get());
    EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=72"), 1);
    EXPECT_EQ(Pdf().CloseImage(p.get(), image), 1);
    EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  };
  // Counting starts here, after the file was written, so the fixture's own writing is not counted.
  testing::FileOpenCounter opens(jbig2Path);
  place(1);
  place(2);
  place(1);
  // Pages 1, 2 and 1 in a row from an unchanged file must cost one open in total.
  EXPECT_EQ(opens.Opens(), 1);
  // A new file under the name, then the same file written over.
  const std::string replacement = dir.File("replacement.jb2");
  testing::WriteJbig2File(replacement, {small, tall}, true);
  // Renaming puts a different file under the same path; its page 2 is the tall bitmap.
  std::filesystem::rename(replacement, jbig2Path);
  place(2);
  // Written over in place, the file's page 2 is now the wide bitmap.
  testing::WriteJbig2File(jbig2Path, {tall, wide}, true);
  place(2);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  // Destroys the document before its file is listed below.
  p.reset();

  const auto images = testing::ListImages(pdfPath);
  // In order: pages 1, 2 and 1 of the first file, page 2 of the renamed file, and page 2 of the
  // rewritten file.
  const std::vector<const testing::Bilevel*> expected = {&wide, &small, &wide, &tall, &wide};
  ASSERT_EQ(images.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(images[i].width, expected[i]->width) << "page " << i + 1;
    EXPECT_EQ(images[i].height, expected[i]->height) << "page " << i + 1;
  }
}

// One refusal of the page option: the image type and options to load, and a substring the error
// message must contain.
struct PageOptionCase {
  const char* name;
  const char* imageType;
  const char* options;
  const char* message;
};

void PrintTo(const PageOptionCase& c, std::ostream* os) {
  *os << c.name;
}

class Jbig2PageOption : public ::testing::TestWithParam<PageOptionCase> {};

TEST_P(Jbig2PageOption, RefusesPagesThatAreNotThere) {
  const ScopedTempDir dir;
  const std::string jbig2Path = dir.File("pages.jb2");
  testing::WriteJbig2File(jbig2Path,
                          {testing::PatternBitmap(40, 30), testing::PatternBitmap(40, 30)}, true);
  // LoadImage is called with no page begun, so each case must fail on its options alone.
  auto p = testing::BeginDocument(dir.File("out.pdf"));
  EXPECT_EQ(
      Pdf().LoadImage(p.get(), GetParam().imageType, jbig2Path.c_str(), 0, GetParam().options), -1);
  EXPECT_THAT(std::string(Pdf().ErrorMessage(p.get())), HasSubstr(GetParam().message));
}

// The file has two pages, so page=3 is past the end. 0, 1.5 and a list are not whole page numbers,
// and TIFF does not take the page option at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Jbig2PageOption,
    ::testing::Values(PageOptionCase{"PastTheLastPage", "JBIG2", "page=3", "has no page 3"},
                      PageOptionCase{"Zero", "JBIG2", "page=0", "whole page number"},
                      PageOptionCase{"Fraction", "JBIG2", "page=1.5", "whole page number"},
                      PageOptionCase{"TwoNumbers", "JBIG2", "page={1 2}", "whole page number"},
                      PageOptionCase{"OtherImageType", "TIFF", "page=1", "page"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pagefold
