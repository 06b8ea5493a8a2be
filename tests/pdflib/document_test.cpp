/*
 * Drives the PDF library through the Pdf() call table and checks what it writes with qpdf, pdfinfo
 * and the image listing: page counts, file names, information entries, reproducible bytes, and
 * files left by a handle deleted before its document ended. Most tests follow the order New or
 * testing::BeginDocument, BeginPage, LoadImage, FitImage, CloseImage, EndPage, EndDocument. The
 * error tests break that order on purpose: a failing call returns -1 and leaves a message in
 * ErrorMessage, while the handle stays usable for later calls. Image fixtures are made per test in
 * a temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <tiffio.h>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::Pdf;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::RunReader;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A small valid G4 TIFF to put on pages.
std::string MakeTiff(const ScopedTempDir& dir, const std::string& name = "page.tif") {
  // Writes a 64 by 48 pattern as G4; calls with the same name overwrite the same file.
  const std::string path = dir.File(name);
  testing::WriteG4Tiff(path, testing::PatternBitmap(64, 48), {});
  return path;
}

// Adds one finished page holding the TIFF. Because the ASSERTs sit in a void function, a failure
// ends this helper only, not the calling test.
void AddImagePage(PDF* p, const std::string& tiff) {
  const auto& pdf = Pdf();
  ASSERT_EQ(pdf.BeginPage(p, 595, 842, ""), 1) << pdf.ErrorMessage(p);
  const int image = pdf.LoadImage(p, "TIFF", tiff.c_str(), 0, "");
  ASSERT_GE(image, 0) << pdf.ErrorMessage(p);
  // Every step must return exactly 1, and the image handle is closed before the page ends.
  ASSERT_EQ(pdf.FitImage(p, image, 0, 0, "adjustpage dpi=300 fitmethod=meet"), 1);
  ASSERT_EQ(pdf.CloseImage(p, image), 1);
  ASSERT_EQ(pdf.EndPage(p, ""), 1) << pdf.ErrorMessage(p);
}

// pdfinfo's report for the file. Its labels are padded to a fixed column, so the spaces in matches
// such as "Pages:           3" must be kept.
std::string PdfInfo(const std::string& path) {
  return RunReader({"pdfinfo", path});
}

TEST(PdfDocument, ThreePagesMakeAThreePageFileThatQpdfAccepts) {
  const ScopedTempDir dir;
  const std::string path = dir.File("three.pdf");
  auto p = testing::BeginDocument(path);
  const std::string tiff = MakeTiff(dir);
  for (int page = 0; page < 3; ++page) {
    AddImagePage(p.get(), tiff);
  }
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_THAT(PdfInfo(path), HasSubstr("Pages:           3"));
  // The TIFF is loaded once per page, and the file must list three images, one for each page.
  EXPECT_EQ(testing::ListImages(path).size(), 3u);
}

TEST(PdfDocument, FileNamesMayHoldBlanksQuotesCjkAndAByteOrderMark) {
  const ScopedTempDir dir;
  // The output name holds a blank, double quotes, an apostrophe and CJK characters, and the TIFF
  // name mixes the same kinds.
  const std::string name = "扫描 \"件\" it's.pdf";
  const std::string path = dir.File(name);
  const std::string tiff = MakeTiff(dir, "图像 'a' \"b\".tif");
  testing::UniquePdf p(Pdf().New());
  // A UTF-8 byte order mark is prefixed to both the output and the image path. qpdf still finds
  // the file at the path without it, so the mark does not become part of the created file's name.
  ASSERT_EQ(Pdf().BeginDocument(p.get(), ("\xEF\xBB\xBF" + path).c_str(), 0, ""), 1)
      << Pdf().ErrorMessage(p.get());
  AddImagePage(p.get(), "\xEF\xBB\xBF" + tiff);
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
}

TEST(PdfDocument, LengthArgumentLimitsTheFileName) {
  const ScopedTempDir dir;
  const std::string path = dir.File("short.pdf");
  testing::UniquePdf p(Pdf().New());
  const std::string longer = path + "-not-part-of-the-name";
  // A nonzero length takes only that many bytes of the name, so the file is created at path and
  // the suffix is ignored. The other tests pass 0 with a terminated string.
  ASSERT_EQ(Pdf().BeginDocument(p.get(), longer.c_str(), static_cast<int>(path.size()), ""), 1);
  AddImagePage(p.get(), MakeTiff(dir));
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
}

TEST(PdfDocument, InformationEntriesAreReadBackInUnicode) {
  const ScopedTempDir dir;
  const std::string path = dir.File("info.pdf");
  testing::UniquePdf p(Pdf().New());
  // Information entries and textformat utf8 are set on the handle before BeginDocument; pdfinfo
  // must read the CJK author back as the same UTF-8 text.
  ASSERT_EQ(Pdf().SetInfo(p.get(), "Creator", "pagefold-cli"), 1);
  ASSERT_EQ(Pdf().SetInfo(p.get(), "Author", "Morvane 文档"), 1);
  ASSERT_EQ(Pdf().SetParameter(p.get(), "textformat", "utf8"), 1);
  ASSERT_EQ(Pdf().BeginDocument(p.get(), path.c_str(), 0, ""), 1);
  AddImagePage(p.get(), MakeTiff(dir));
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  const std::string info = PdfInfo(path);
  EXPECT_THAT(info, HasSubstr("Creator:         pagefold-cli"));
  EXPECT_THAT(info, HasSubstr("Author:          Morvane 文档"));
  // A document begun with BeginDocument directly carries a CreationDate, unlike the one from
  // testing::BeginDocument checked below.
  EXPECT_THAT(info, HasSubstr("CreationDate:"));
}

TEST(PdfDocument, StaticIdMakesTheOutputReproducible) {
  const ScopedTempDir dir;
  const std::string tiff = MakeTiff(dir);
  std::string bytes[2];
  // The same TIFF written twice through testing::BeginDocument must give byte-identical files.
  // They carry an /ID but no CreationDate, which would differ between runs.
  for (int run = 0; run < 2; ++run) {
    const std::string path = dir.File("run" + std::to_string(run) + ".pdf");
    auto p = testing::BeginDocument(path);
    AddImagePage(p.get(), tiff);
    ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1);
    bytes[run] = ReadFileBytes(path);
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  EXPECT_THAT(bytes[0], HasSubstr("/ID["));
  EXPECT_THAT(bytes[0], ::testing::Not(HasSubstr("CreationDate")));
}

TEST(PdfDocument, DeleteWithoutEndLeavesTheFinishedPagesReadable) {
  const ScopedTempDir dir;
  const std::string path = dir.File("unfinished.pdf");
  const std::string tiff = MakeTiff(dir);
  {
    auto p = testing::BeginDocument(path);
    AddImagePage(p.get(), tiff);
    AddImagePage(p.get(), tiff);
    // A font is found but no text is shown with it, so the abandoned document also holds a font
    // that no page uses.
    const int font = Pdf().FindFont(p.get(), "宋体", "unicode", 0);
    ASSERT_GE(font, 0);
    // A third page is begun but never ended; the handle is deleted without ending the document.
    ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  }
  const auto check = RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_THAT(check.output, HasSubstr("No syntax or stream encoding errors"));
  // Only the two ended pages count; the page still open when the handle was deleted is not among
  // them.
  EXPECT_THAT(PdfInfo(path), HasSubstr("Pages:           2"));
}

// Strips may share their compressed data, so a small TIFF can claim rows without end; what it
// claims is weighed before any row is decoded.
TEST(PdfErrorPolicy, ATiffThatWouldDecodeToMoreThanTheLimitIsRefusedAtOnce) {
  const ScopedTempDir dir;
  const std::string tiffPath = dir.File("huge.tif");
  {
    // A 65536 by 65536 8-bit grey image stored as one deflate strip of 16 raw bytes. It claims
    // 65536 × 65536 = 4,294,967,296 decoded bytes while the file stays tiny.
    TIFF* tiff = TIFFOpen(tiffPath.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 65536);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 65536);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 65536);
    char zeros[16] = {};
    ASSERT_GT(TIFFWriteRawStrip(tiff, 0, zeros, sizeof zeros), 0);
    TIFFClose(tiff);
  }
  auto p = testing::BeginDocument(dir.File("huge.pdf"));
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  const int image = Pdf().LoadImage(p.get(), "TIFF", tiffPath.c_str(), 0, "");
  // The refusal may come from LoadImage or, if that accepts the file, from FitImage. Either way,
  // the message must say the image is too large to decode.
  if (image >= 0) {
    EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, ""), -1);
  }
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("is too large to decode"));
}

TEST(PdfErrorPolicy, MissingImageFileFailsWithItsNameAndTheDocumentGoesOn) {
  const ScopedTempDir dir;
  const std::string path = dir.File("missing.pdf");
  // The missing name holds CJK characters and a blank, and must appear in the message as given.
  const std::string absent = dir.File("不在 here.jpg");
  auto p = testing::BeginDocument(path);
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  EXPECT_EQ(Pdf().LoadImage(p.get(), "JPEG", absent.c_str(), 0, ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(absent));
  // No image was loaded, so fitting handle 0 fails too. Yet the page can still end, and the
  // document still has one valid page.
  EXPECT_EQ(Pdf().FitImage(p.get(), 0, 0, 0, ""), -1);
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_THAT(PdfInfo(path), HasSubstr("Pages:           1"));
}

TEST(PdfErrorPolicy, CallsOutOfOrderFailCleanly) {
  const auto& pdf = Pdf();
  // A null handle gets -1 like any other failing call.
  EXPECT_EQ(pdf.SetParameter(nullptr, "errorpolicy", "return"), -1);
  testing::UniquePdf p(pdf.New());
  // errorpolicy may be set to return, under which failures come back as -1, but switching it to
  // exception is refused. An unknown key is refused with its name in the message.
  ASSERT_EQ(pdf.SetParameter(p.get(), "errorpolicy", "return"), 1);
  EXPECT_EQ(pdf.SetParameter(p.get(), "errorpolicy", "exception"), -1);
  EXPECT_EQ(pdf.SetParameter(p.get(), "nosuchkey", "1"), -1);
  EXPECT_THAT(pdf.ErrorMessage(p.get()), HasSubstr("nosuchkey"));
  // Calls that need an open document fail, and the message says there is none.
  EXPECT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), -1);
  EXPECT_THAT(pdf.ErrorMessage(p.get()), HasSubstr("no document"));
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), -1);
  EXPECT_EQ(pdf.Show(p.get(), "text"), -1);

  const ScopedTempDir dir;
  const std::string path = dir.File("order.pdf");
  ASSERT_EQ(pdf.BeginDocument(p.get(), path.c_str(), 0, ""), 1);
  // A second BeginDocument on an open document fails, and a page of width 0 is refused.
  EXPECT_EQ(pdf.BeginDocument(p.get(), path.c_str(), 0, ""), -1);
  EXPECT_EQ(pdf.BeginPage(p.get(), 0, 842, ""), -1);
  ASSERT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), 1);
  // With a page open: showing text before any font fails, as do font handle 7, image handle 3 and
  // image handle -1, none of which exists. FindFont accepts neither winansi nor option 1 here.
  // textrendering 9 and the lab colour space are refused.
  EXPECT_EQ(pdf.Show(p.get(), "no font yet"), -1);
  EXPECT_EQ(pdf.SetFont(p.get(), 7, 12), -1);
  EXPECT_EQ(pdf.FitImage(p.get(), 3, 0, 0, ""), -1);
  EXPECT_EQ(pdf.CloseImage(p.get(), -1), -1);
  EXPECT_EQ(pdf.FindFont(p.get(), "宋体", "winansi", 0), -1);
  EXPECT_EQ(pdf.FindFont(p.get(), "宋体", "unicode", 1), -1);
  EXPECT_EQ(pdf.SetValue(p.get(), "textrendering", 9), -1);
  EXPECT_EQ(pdf.SetColor(p.get(), "fill", "lab", 0, 0, 0, 0), -1);
  // The document can't end while a page is open. The page then ends once; a second EndPage or
  // EndDocument fails, and the file from the first EndDocument stays valid.
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), -1);
  EXPECT_THAT(pdf.ErrorMessage(p.get()), HasSubstr("page is still open"));
  EXPECT_EQ(pdf.EndPage(p.get(), ""), 1);
  EXPECT_EQ(pdf.EndPage(p.get(), ""), -1);
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), 1);
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), -1);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
}

TEST(PdfErrorPolicy, UncreatableFileFailsAndLaterCallsFailToo) {
  const ScopedTempDir dir;
  // The folder does not exist, so the document is never created and every call that needs it fails
  // afterwards.
  const std::string path = dir.File("no such folder/out.pdf");
  testing::UniquePdf p(Pdf().New());
  EXPECT_EQ(Pdf().BeginDocument(p.get(), path.c_str(), 0, ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(path));
  EXPECT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), -1);
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), -1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), -1);
}

// One way to make the output path uncreatable, with the errno whose strerror text must end the
// message.
struct UncreatableFile {
  const char* name;
  // Prepares the folder and returns the path to hand to PDF_begin_document.
  std::function<std::string(const ScopedTempDir&)> make;
  int error;  // the errno whose text the message must carry
};

void PrintTo(const UncreatableFile& c, std::ostream* os) {
  *os << c.name;
}

class UncreatableFiles : public ::testing::TestWithParam<UncreatableFile> {};

TEST_P(UncreatableFiles, FailWithTheSystemsReason) {
  const UncreatableFile& c = GetParam();
  const ScopedTempDir dir;
  const std::string path = c.make(dir);
  // A user who may write into a read-only folder, such as root, would create the file, so the
  // EACCES case is skipped for them.
  if (c.error == EACCES && access(std::filesystem::path(path).parent_path().c_str(), W_OK) == 0) {
    GTEST_SKIP() << "this user may write into read-only folders";
  }
  testing::UniquePdf p(Pdf().New());
  EXPECT_EQ(Pdf().BeginDocument(p.get(), path.c_str(), 0, ""), -1);
  // The message has an exact form: the path in single quotes, then the system's text for the
  // errno.
  EXPECT_EQ(std::string(Pdf().ErrorMessage(p.get())),
            "cannot create the file '" + path + "': " + std::strerror(c.error));
}

// MissingFolder gives ENOENT, a folder with mode 0555 gives EACCES, a folder at the file's path
// gives EISDIR, and a plain file used as a folder gives ENOTDIR.
INSTANTIATE_TEST_SUITE_P(
    Pdflib, UncreatableFiles,
    ::testing::Values(UncreatableFile{"MissingFolder",
                                      [](const ScopedTempDir& dir) {
                                        return dir.File("absent/out.pdf");
                                      },
                                      ENOENT},
                      UncreatableFile{"ReadOnlyFolder",
                                      [](const ScopedTempDir& dir) {
                                        std::filesystem::create_directory(dir.File("locked"));
                                        chmod(dir.File("locked").c_str(), 0555);
                                        return dir.File("locked/out.pdf");
                                      },
                                      EACCES},
                      UncreatableFile{"FolderInTheWay",
                                      [](const ScopedTempDir& dir) {
                                        std::filesystem::create_directory(dir.File("out.pdf"));
                                        return dir.File("out.pdf");
                                      },
                                      EISDIR},
                      UncreatableFile{"FileAsFolder",
                                      [](const ScopedTempDir& dir) {
                                        WriteFileBytes(dir.File("plain"), "x");
                                        return dir.File("plain/out.pdf");
                                      },
                                      ENOTDIR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfErrorPolicy, DocumentWithoutPagesCannotEndButMayGetAPage) {
  const ScopedTempDir dir;
  const std::string path = dir.File("empty.pdf");
  auto p = testing::BeginDocument(path);
  // Ending a document with no pages fails with this exact message but leaves the document open, so
  // adding a page then lets it end.
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), -1);
  EXPECT_EQ(std::string(Pdf().ErrorMessage(p.get())),
            "PDF_end_document: the document has no pages");
  AddImagePage(p.get(), MakeTiff(dir));
  ASSERT_EQ(Pdf().EndDocument(p.get(), ""), 1) << Pdf().ErrorMessage(p.get());
  const auto check = RunCommand({"qpdf", "--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_THAT(PdfInfo(path), HasSubstr("Pages:           1"));
}

TEST(PdfErrorPolicy, DeleteWithoutAFinishedPageLeavesNoUsableFile) {
  const ScopedTempDir dir;
  const std::string path = dir.File("abandoned.pdf");
  {
    auto p = testing::BeginDocument(path);
    ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  }
  // With no page ever ended, the file is not written out as an empty page tree, and neither qpdf
  // nor pdfinfo accepts it.
  EXPECT_THAT(ReadFileBytes(path), ::testing::Not(HasSubstr("/Count 0")));
  EXPECT_NE(RunCommand({"qpdf", "--check", path}).exitCode, 0);
  EXPECT_NE(RunCommand({"pdfinfo", path}).exitCode, 0);
}

// A broken image file, the type it is loaded as, and a part of the refusal message.
struct BadImage {
  const char* name;
  const char* type;  // image type handed to PDF_load_image
  // Writes the bad file at the path; the folder holds good fixtures to cut up.
  std::function<void(const std::string&, const ScopedTempDir&)> make;
  const char* reason;  // part of the error message
};

void PrintTo(const BadImage& bad, std::ostream* os) {
  *os << bad.name;
}

std::string GoodJpeg(const ScopedTempDir& dir) {
  // Makes a 64 by 48 colour PPM and compresses it with cjpeg; the bytes are returned for the cases
  // to cut or mislabel.
  testing::WritePnm(dir.File("c.ppm"), 64, 48, 3, testing::ColourPattern(64, 48));
  RunReader({"cjpeg", "-outfile", dir.File("good.jpg"), dir.File("c.ppm")});
  return ReadFileBytes(dir.File("good.jpg"));
}

std::string GoodJp2(const ScopedTempDir& dir) {
  testing::WritePnm(dir.File("c.ppm"), 64, 48, 3, testing::ColourPattern(64, 48));
  // opj_compress chooses the JP2 format from the .jp2 extension of its output.
  RunReader({"opj_compress", "-i", dir.File("c.ppm"), "-o", dir.File("good.jp2")});
  return ReadFileBytes(dir.File("good.jp2"));
}

const std::vector<BadImage>& BadImages() {
  // Built once for the instantiation; each make function runs later, in the folder of its own
  // test.
  static const std::vector<BadImage> cases = {
      {"TruncatedJpeg", "JPEG",
       [](const std::string& path, const ScopedTempDir& dir) {
         const std::string good = GoodJpeg(dir);
         // Keeps the first two thirds of a good JPEG; an empty file is reported as truncated too.
         WriteFileBytes(path, good.substr(0, good.size() * 2 / 3));
       },
       "truncated"},
      {"EmptyJpeg", "JPEG",
       [](const std::string& path, const ScopedTempDir&) { WriteFileBytes(path, ""); },
       "truncated"},
      {"TextCalledJpeg", "JPEG",
       [](const std::string& path, const ScopedTempDir&) { WriteFileBytes(path, "hello"); },
       "not a JPEG file"},
      {"TruncatedJp2", "JPEG2000",
       [](const std::string& path, const ScopedTempDir& dir) {
         const std::string good = GoodJp2(dir);
         WriteFileBytes(path, good.substr(0, good.size() / 2));
       },
       "truncated"},
      {"JpegCalledJp2", "JPEG2000",
       [](const std::string& path, const ScopedTempDir& dir) {
         // A good JPEG handed over as JPEG2000 is refused as not a JP2 file; handed over as TIFF
         // below, it cannot be read.
         WriteFileBytes(path, GoodJpeg(dir));
       },
       "not a JP2 file"},
      {"JpegCalledTiff", "TIFF",
       [](const std::string& path, const ScopedTempDir& dir) {
         WriteFileBytes(path, GoodJpeg(dir));
       },
       "cannot be read"},
      // The strip data of a G4 TIFF written by libtiff starts right after the 8-byte header.
      {"TiffWithDamagedG4Data", "TIFF",
       [](const std::string& path, const ScopedTempDir&) {
         testing::WriteG4Tiff(path, testing::PatternBitmap(200, 150), {});
         std::string bytes = ReadFileBytes(path);
         // Zeroes bytes 8 to 39, the first 32 bytes of the strip data, while the header stays
         // intact.
         for (std::size_t i = 8; i < 40; ++i) {
           bytes[i] = '\0';
         }
         WriteFileBytes(path, bytes);
       },
       "damaged G4 data"},
      {"GarbageJbig2", "JBIG2",
       [](const std::string& path, const ScopedTempDir&) {
         // 300 bytes of one repeated value, refused as not JBIG2 at all.
         WriteFileBytes(path, std::string(300, '\x5A'));
       },
       "not a JBIG2 file"},
      {"Jbig2WithGarbageSegments", "JBIG2",
       [](const std::string& path, const ScopedTempDir&) {
         // Nine leading bytes followed by 40 filler bytes. The expected refusal is an unknown
         // type, not the "not a JBIG2 file" of the case above.
         WriteFileBytes(path, std::string("\x97\x4A\x42\x32\x0D\x0A\x1A\x0A\x03", 9) +
                                  std::string(40, '\x3F'));
       },
       "unknown type"},
      {"TruncatedJbig2", "JBIG2",
       [](const std::string& path, const ScopedTempDir&) {
         // A JBIG2 file of a 200 by 150 pattern, written by the fixture, then loses its last 30
         // bytes.
         testing::WriteJbig2File(path, testing::PatternBitmap(200, 150), false);
         const std::string bytes = ReadFileBytes(path);
         WriteFileBytes(path, bytes.substr(0, bytes.size() - 30));
       },
       "truncated"},
  };
  return cases;
}

class BadImageFile : public ::testing::TestWithParam<BadImage> {};

TEST_P(BadImageFile, LoadFailsWithAReasonNamingTheFile) {
  const BadImage& bad = GetParam();
  const ScopedTempDir dir;
  // The image name starts with "bad ", so the message must carry a path with a blank in it.
  const std::string imagePath = dir.File(std::string("bad ") + bad.name);
  bad.make(imagePath, dir);
  const std::string path = dir.File("out.pdf");
  auto p = testing::BeginDocument(path);
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  EXPECT_EQ(Pdf().LoadImage(p.get(), bad.type, imagePath.c_str(), 0, ""), -1);
  const std::string message = Pdf().ErrorMessage(p.get());
  EXPECT_THAT(message, HasSubstr(imagePath));
  EXPECT_THAT(message, HasSubstr(bad.reason));
  // The failed load leaves the page open and endable, and the document ends valid, with one page
  // and no image.
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), 1);
  EXPECT_EQ(RunCommand({"qpdf", "--check", path}).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Pdflib, BadImageFile, ::testing::ValuesIn(BadImages()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfErrorPolicy, UnknownImageTypeIsRefused) {
  const ScopedTempDir dir;
  auto p = testing::BeginDocument(dir.File("out.pdf"));
  // GIF is refused even for a good TIFF file, before any page is begun, and the message names the
  // type.
  EXPECT_EQ(Pdf().LoadImage(p.get(), "GIF", MakeTiff(dir).c_str(), 0, ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("GIF"));
}

}  // namespace
}  // namespace pagefold
