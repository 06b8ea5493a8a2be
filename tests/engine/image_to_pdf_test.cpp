/*
 * Converts generated images to PDF through ConvertImageToPdf, using tools deployed into each
 * test's own folder, and then inspects the result with qpdf, pdfimages, pdfinfo, pdftoppm, mutool,
 * Ghostscript and ImageMagick. Tests write bilevel or RGB TIFF and BMP sources and call Convert,
 * which clears the log before each run. They then compare codecs, page sizes, rendered pixels and
 * the seven log lines. Parameterised suites cover the codec choice, JBIG2 global dictionaries
 * across frames, page-size limits and failure setups. Other tests check that failures, stops and
 * attempts to overwrite the source leave earlier PDFs and the folders as they were.
 */
#include "engine/image_to_pdf.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/image_writers.h"
#include "platform/temp_folder.h"
#include "store/deployment.h"
#include "support/bitmap_fixtures.h"
#include "support/error_message.h"
#include "support/reference_decoding.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/number_text.h"
#include "util/run_control.h"
#include "util/system_reason.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

using testing::HaveProgram;
using testing::PdfImageRows;
using testing::PnmImage;
using testing::Psnr;
using testing::ReadFileBytes;
using testing::ReadPnm;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::SmoothRgb;

// Deploys the tools into a folder of the test's own and converts with it.
class ImageToPdfTest : public ::testing::Test {
 protected:
  // A missing external tool skips the test; GTEST_SKIP in SetUp skips the test body as well.
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfimages", "pdfinfo", "pdftoppm", "mutool", "convert"}) {
      if (!HaveProgram(tool)) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    // Points the data folder into the test's temporary folder, which is why folder listings in
    // later tests expect a "data" entry.
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    // The deployed JBIG2 encoder's path; failure setups may replace it with a script.
    encoder_ = tools_.DeployJbig2Encoder();
  }

  bool Convert(const std::string& source, const std::string& pdf,
               const ConversionOptions& options = {}) {
    // Cleared first, so indices into log_ refer to this conversion alone; each conversion is
    // expected to add seven lines.
    log_.clear();
    // Returns whether the conversion passed; errors reach the caller as exceptions.
    return ConvertImageToPdf(tools_, encoder_, ocrHelper_, source, pdf, options, &log_);
  }

  std::string Run(const std::vector<std::string>& argv) {
    const auto result = RunCommand(argv);
    // EXPECT rather than ASSERT, so the output is still returned for the checks that follow.
    EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.output;
    return result.output;
  }

  void ExpectQpdfCheckPasses(const std::string& pdf) {
    const auto result = RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(result.exitCode, 0) << result.output;
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  std::string encoder_;
  std::string ocrHelper_;  // recognition in process when empty
  FileLog log_;
};

// A bilevel test page of blocks and a diagonal, used wherever a black-and-white source is needed.
BilevelBitmap Pattern(std::int32_t width, std::int32_t height) {
  BilevelBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // Black where ((x/7) ^ (y/5)) % 3 is 0 or on the diagonal: x 0..6 with y 0..4 gives 0 ^ 0 =
      // 0, a black 7x5 block; x 7 with y 0 gives 1, white.
      bitmap.SetBlack(x, y, ((x / 7) ^ (y / 5)) % 3 == 0 || x == y);
    }
  }
  return bitmap;
}

struct CodecCase {
  const char* name;
  bool bilevel;           // the source page is bilevel, else RGB
  bool bwAsJbig2;         // ConversionOptions::BwAsJbig2
  bool colourAsJpeg2000;  // ConversionOptions::ColourAsJpeg2000
  const char* encoding;   // pdfimages -list "enc" column
};

void PrintTo(const CodecCase& c, std::ostream* out) {
  *out << c.name;
}

class Codecs : public ImageToPdfTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(Codecs, EachClassGoesThroughItsCodec) {
  const CodecCase& c = GetParam();
  const std::string source = dir_.File("page.bmp");
  if (c.bilevel) {
    // Bilevel sources are written as BMP; RGB ones are written as TIFF and renamed to page.tif,
    // which then becomes the input.
    WriteBilevelBmp(source, Pattern(301, 203), {150, 150});
  } else {
    WriteTiff(source + ".tif", SmoothRgb(301, 203), {150, 150}, TiffCompression::Lzw,
              TiffWriteMode::NewFile);
    std::filesystem::rename(source + ".tif", dir_.File("page.tif"));
  }
  const std::string input = c.bilevel ? source : dir_.File("page.tif");
  // The nested out/sub folders do not exist yet, so the conversion has to create them.
  const std::string pdf = dir_.File("out/sub/page.pdf");
  ConversionOptions options;
  options.BwAsJbig2 = c.bwAsJbig2;
  options.ColourAsJpeg2000 = c.colourAsJpeg2000;
  Convert(input, pdf, options);
  ExpectQpdfCheckPasses(pdf);
  const auto rows = PdfImageRows(pdf);
  ASSERT_EQ(rows.size(), 1u);
  // page num type width height color comp bpc enc ...
  EXPECT_EQ(rows[0][3], "301");
  EXPECT_EQ(rows[0][4], "203");
  EXPECT_EQ(rows[0][8], c.encoding);
  // 301 px at 150 dpi is 301 / 150 * 72 = 144.48 pt wide, and 203 px gives 97.44 pt.
  EXPECT_THAT(Run({"pdfinfo", pdf}), ::testing::HasSubstr(" 144.48 x 97.44 pts"));
}

// Bilevel pages go through CCITT G4 unless BwAsJbig2 is set; RGB pages go through JPEG 2000 when
// ColourAsJpeg2000 is set and JPEG otherwise. The name function gives each case a readable test
// name.
INSTANTIATE_TEST_SUITE_P(ConversionCodecs, Codecs,
                         ::testing::Values(CodecCase{"g4", true, false, true, "ccitt"},
                                           CodecCase{"jbig2", true, true, true, "jbig2"},
                                           CodecCase{"jpeg2000", false, true, true, "jpx"},
                                           CodecCase{"jpeg", false, true, false, "jpeg"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows of a grey or 1-bit raw render ("gray:-" from ImageMagick) as black/white per pixel.
std::vector<bool> BlackPixels(const std::string& raw, const BilevelBitmap& like, bool packed) {
  std::vector<bool> black(static_cast<std::size_t>(like.Width()) * like.Height());
  for (std::int32_t y = 0; y < like.Height(); ++y) {
    for (std::int32_t x = 0; x < like.Width(); ++x) {
      // Packed rows take like.Stride() bytes, most significant bit first, and a clear bit is
      // black, as grey 0 is black; for example x 10 is bit 5 of byte 1. Unpacked, each pixel is
      // one byte and values below 128 count as black.
      const bool isBlack = packed ? !((raw[y * like.Stride() + x / 8] >> (7 - x % 8)) & 1)
                                  : static_cast<unsigned char>(
                                        raw[static_cast<std::size_t>(y) * like.Width() + x]) < 128;
      black[static_cast<std::size_t>(y) * like.Width() + x] = isBlack;
    }
  }
  return black;
}

// True when the pixel and its eight neighbours have the same colour in the source.
bool InsideUniformArea(const BilevelBitmap& source, std::int32_t x, std::int32_t y) {
  for (std::int32_t dy = -1; dy <= 1; ++dy) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      // Neighbours outside the bitmap are clamped to the edge, so a border pixel is partly
      // compared with itself.
      const std::int32_t nx = std::clamp(x + dx, 0, source.Width() - 1);
      const std::int32_t ny = std::clamp(y + dy, 0, source.Height() - 1);
      if (source.IsBlack(nx, ny) != source.IsBlack(x, y)) {
        return false;
      }
    }
  }
  return true;
}

TEST_F(ImageToPdfTest, BilevelPagesRenderToTheSourcePixels) {
  const BilevelBitmap pattern = Pattern(240, 180);
  const std::string source = dir_.File("bw.tif");
  WriteTiff(source, pattern, {200, 200}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  for (bool jbig2 : {false, true}) {
    // Labels any failure with the codec under test.
    SCOPED_TRACE(jbig2 ? "jbig2" : "g4");
    ConversionOptions options;
    options.BwAsJbig2 = jbig2;
    const std::string pdf = dir_.File(jbig2 ? "jbig2.pdf" : "g4.pdf");
    Convert(source, pdf, options);
    // MuPDF draws a 1-bit image at its own resolution exactly.
    const std::string pbm = dir_.File("page.pbm");
    // -c mono at the source's own 200 dpi gives one output pixel per source pixel.
    Run({"mutool", "draw", "-q", "-r", "200", "-c", "mono", "-o", pbm, pdf, "1"});
    const std::string drawn = Run({"convert", pbm, "-depth", "1", "gray:-"});
    // The raw 1-bit render must have exactly the bitmap's byte count, so its row padding matches
    // Stride() and BlackPixels can index it that way.
    ASSERT_EQ(drawn.size(), pattern.Bits().size());
    const std::vector<bool> mupdf = BlackPixels(drawn, pattern, true);
    // Poppler's scaler may move pixels along edges; render grey, threshold, and compare the
    // pixels away from any edge exactly.
    const std::string prefix = dir_.File("poppler");
    Run({"pdftoppm", "-r", "200", "-gray", "-singlefile", pdf, prefix});
    const std::string grey = Run({"convert", prefix + ".pgm", "gray:-"});
    // One byte per pixel at 200 dpi, so width times height bytes.
    ASSERT_EQ(grey.size(), static_cast<std::size_t>(pattern.Width()) * pattern.Height());
    const std::vector<bool> poppler = BlackPixels(grey, pattern, false);
    std::size_t mupdfDifferences = 0;
    std::size_t popplerDifferences = 0;
    for (std::int32_t y = 0; y < pattern.Height(); ++y) {
      for (std::int32_t x = 0; x < pattern.Width(); ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * pattern.Width() + x;
        mupdfDifferences += mupdf[at] != pattern.IsBlack(x, y);
        // A poppler mismatch counts only where the source pixel and all eight of its neighbours
        // share one colour.
        popplerDifferences +=
            poppler[at] != pattern.IsBlack(x, y) && InsideUniformArea(pattern, x, y);
      }
    }
    EXPECT_EQ(mupdfDifferences, 0u);
    EXPECT_EQ(popplerDifferences, 0u);
  }
}

// Copies of a few shapes (a ring, a bar, a block, a corner) on a grid, which of them where
// chosen by `seed`: identical copies come back from the symbol coder exactly.
BilevelBitmap ShapesPage(std::int32_t width, std::int32_t height, unsigned seed) {
  BilevelBitmap page(width, height);
  // Cells are 30 px square and only whole cells get a shape, so a 240 px wide page has 8 columns.
  for (std::int32_t cy = 0; cy + 30 <= height; cy += 30) {
    for (std::int32_t cx = 0; cx + 30 <= width; cx += 30) {
      // The shape comes from the cell position and the seed: cell (30, 0) with seed 0 gives (1*3 +
      // 0 + 0) % 5 = 3, the corner. Index 4 leaves the cell blank. A different seed rearranges the
      // same shapes.
      const unsigned shape = (static_cast<unsigned>(cx / 30 * 3 + cy / 30 * 2) + seed) % 5;
      for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
          const bool ring = (x < 3 || y < 3 || x > 12 || y > 16);
          const bool black = shape == 0   ? ring
                             : shape == 1 ? x > 6 && x < 10
                             : shape == 2 ? y > 8 && y < 13 && x < 12
                             : shape == 3 ? x < 4 || y > 15
                                          : false;
          // Each 16x20 shape sits 5 px inside its cell, so shapes in neighbouring cells never
          // touch.
          page.SetBlack(cx + 5 + x, cy + 5 + y, black);
        }
      }
    }
  }
  return page;
}

// The object that `key` in the object's dictionary refers to; 0 without one.
int ReferenceIn(const std::string& pdf, const std::string& object, const std::string& key) {
  const auto shown = RunCommand({"qpdf", "--show-object=" + object, pdf});
  const std::size_t at = shown.output.find(key + " ");
  // qpdf shows a reference as "N 0 R"; stoi reads the digits after the key and its space and stops
  // at the first non-digit, giving N.
  return at == std::string::npos ? 0 : std::stoi(shown.output.substr(at + key.size() + 1));
}

struct FramesCase {
  const char* name;
  std::vector<bool> bilevel;  // per frame: bilevel, else RGB
  bool sharedGlobals;         // the JBIG2 pages refer to one JBIG2Globals stream
  bool lossless = false;      // exact JBIG2: each page with symbols of its own
};

void PrintTo(const FramesCase& c, std::ostream* out) {
  *out << c.name;
}

class Jbig2Frames : public ImageToPdfTest, public ::testing::WithParamInterface<FramesCase> {};

// A file of black-and-white frames is encoded in one run: its pages share one JBIG2Globals
// stream and each renders to its frame's pixels in MuPDF, Ghostscript and poppler. Files with
// other frames among them are converted page by page, without globals, as before; so are exact
// pages, whose refinements refer to symbols of their own page.
TEST_P(Jbig2Frames, BlackAndWhiteFramesOfAFileShareOneDictionary) {
  // Ghostscript is one of the three renderers compared below, so its absence skips the test.
  if (!HaveProgram("gs")) {
    GTEST_SKIP() << "Ghostscript is not installed";
  }
  const FramesCase& c = GetParam();
  const std::string source = dir_.File("frames.tif");
  std::vector<BilevelBitmap> frames;
  for (std::size_t i = 0; i < c.bilevel.size(); ++i) {
    // Each frame is 30 px wider than the one before, so pages differ in size as well as content;
    // colour frames are 200x100 smooth RGB.
    frames.push_back(
        ShapesPage(240 + 30 * static_cast<std::int32_t>(i), 180, static_cast<unsigned>(i)));
    if (c.bilevel[i]) {
      // Each call appends a page to the same TIFF, bilevel pages compressed with CCITT G4.
      WriteTiff(source, frames.back(), {100, 100}, TiffCompression::CcittG4,
                TiffWriteMode::AppendPage);
    } else {
      WriteTiff(source, SmoothRgb(200, 100), {100, 100}, TiffCompression::Lzw,
                TiffWriteMode::AppendPage);
    }
  }
  const std::string pdf = dir_.File("frames.pdf");
  ConversionOptions options;
  options.Jbig2Lossless = c.lossless;
  Convert(source, pdf, options);
  ExpectQpdfCheckPasses(pdf);
  std::set<int> globals;
  int jbig2Images = 0;
  for (const auto& row : PdfImageRows(pdf)) {
    // page num type width height color comp bpc enc interp object ...
    if (row[8] == "jbig2") {
      ++jbig2Images;
      // Column 10 is the image's object number; 0 is recorded when its dictionary has no
      // JBIG2Globals key.
      globals.insert(ReferenceIn(pdf, row[10], "/JBIG2Globals"));
    }
  }
  // Every bilevel frame, and no other, must become a JBIG2 image.
  EXPECT_EQ(jbig2Images, std::count(c.bilevel.begin(), c.bilevel.end(), true));
  if (c.sharedGlobals) {
    // Shared globals mean exactly one referenced object, and it is not 0.
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_NE(*globals.begin(), 0);
  } else {
    // Otherwise the set holds only 0: no JBIG2 image names a globals stream.
    EXPECT_EQ(globals, std::set<int>{0});
  }

  // Neither the frames' BMP work files nor the JBIG2 file outlive the call.
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder(false))) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("pagefold_pdflibdll_demo-") ||
                 name == "pagefold_pdflibdll_demo.jb2")
        << name;
  }

  // pdfimages numbers its files across all images, colour ones included, so `image` also advances
  // for colour frames to keep poppler-NNN aligned with the frame.
  Run({"pdfimages", pdf, dir_.File("poppler")});
  int image = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!c.bilevel[i]) {
      ++image;
      continue;
    }
    const std::string page = std::to_string(i + 1);
    const std::string mupdf = dir_.File("mupdf.pbm");
    Run({"mutool", "draw", "-q", "-r", "100", "-c", "mono", "-o", mupdf, pdf, page});
    const std::string gs = dir_.File("gs.png");
    Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pngmono", "-r100",
         "-dFirstPage=" + page, "-dLastPage=" + page, "-sOutputFile=" + gs, pdf});
    char poppler[32];
    // %03d matches pdfimages' three-digit numbering, for example poppler-002.pbm for the third
    // image.
    std::snprintf(poppler, sizeof poppler, "poppler-%03d.pbm", image++);
    // All three renders must match the frame exactly; unlike the G4 test, there is no edge
    // tolerance here.
    for (const std::string& rendered : {mupdf, gs, dir_.File(poppler)}) {
      const std::string raw = Run({"convert", rendered, "-depth", "1", "gray:-"});
      ASSERT_EQ(raw.size(), frames[i].Bits().size()) << rendered;
      const std::vector<bool> black = BlackPixels(raw, frames[i], true);
      std::size_t differences = 0;
      for (std::int32_t y = 0; y < frames[i].Height(); ++y) {
        for (std::int32_t x = 0; x < frames[i].Width(); ++x) {
          differences +=
              black[static_cast<std::size_t>(y) * frames[i].Width() + x] != frames[i].IsBlack(x, y);
        }
      }
      EXPECT_EQ(differences, 0u) << rendered << " of page " << page;
    }
  }
}

// Only a file of several lossy bilevel frames expects shared globals; mixed classes, a single
// frame and exact encoding all expect none.
INSTANTIATE_TEST_SUITE_P(
    Files, Jbig2Frames,
    ::testing::Values(FramesCase{"ThreeBlackAndWhite", {true, true, true}, true},
                      FramesCase{"MixedClasses", {true, false, true}, false},
                      FramesCase{"OneBlackAndWhite", {true}, false},
                      FramesCase{"ThreeBlackAndWhiteExact", {true, true, true}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageToPdfTest, EmbeddedStreamsEqualTheEncodedWorkFiles) {
  const RgbBitmap gradient = SmoothRgb(320, 240);
  const std::string source = dir_.File("colour.tif");
  WriteTiff(source, gradient, {100, 100}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  struct Case {
    bool jpeg2000;
    const char* extension;
  };
  // JPEG 2000 first, then JPEG, each into a PDF of its own.
  for (const Case c : {Case{true, "jp2"}, Case{false, "jpg"}}) {
    ConversionOptions options;
    options.ColourAsJpeg2000 = c.jpeg2000;
    const std::string pdf = dir_.File(std::string("colour-") + c.extension + ".pdf");
    Convert(source, pdf, options);
    // The encoders are deterministic, so encoding the page again gives the work file.
    const std::string expected = dir_.File(std::string("expected.") + c.extension);
    if (c.jpeg2000) {
      // The arguments must be the ones the conversion uses, or the bytes would differ.
      WriteJp2(expected, gradient, {100, 100}, 15 / 1000.0);
    } else {
      WriteJpeg(expected, gradient, {100, 100}, 75);
    }
    // -all writes each image's stream as stored, with an extension by codec, so extracted-000 is
    // the single page image.
    Run({"pdfimages", "-all", pdf, dir_.File("extracted")});
    EXPECT_EQ(ReadFileBytes(dir_.File(std::string("extracted-000.") + c.extension)),
              ReadFileBytes(expected));
  }
}

TEST_F(ImageToPdfTest, JpegPagesKeepTheirLook) {
  const RgbBitmap gradient = SmoothRgb(320, 240);
  const std::string source = dir_.File("colour.tif");
  // At 72 dpi one pixel is one point, so rendering at 72 reproduces the source's pixel size.
  WriteTiff(source, gradient, {72, 72}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  ConversionOptions options;
  options.ColourAsJpeg2000 = false;
  const std::string pdf = dir_.File("colour.pdf");
  Convert(source, pdf, options);
  const std::string ppm = dir_.File("render");
  Run({"pdftoppm", "-r", "72", "-singlefile", pdf, ppm});
  const PnmImage rendered = ReadPnm(ppm + ".ppm");
  EXPECT_EQ(rendered.components, 3);
  EXPECT_EQ(rendered.width, gradient.Width());
  EXPECT_EQ(rendered.height, gradient.Height());
  // JPEG is lossy, so a PSNR of at least 30 dB against the source stands in for "looks the same".
  EXPECT_GE(Psnr(rendered.samples, gradient.Pixels()), 30.0);
}

TEST_F(ImageToPdfTest, A4PageAt300DpiIsSizedAndLogged) {
  const std::string source = dir_.File("a4.tif");
  WriteTiff(source, Pattern(2480, 3508), {300, 300}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  const std::string pdf = dir_.File("a4.pdf");
  // 2480x3508 px at 300 dpi is 2480 / 300 * 72 = 595.2 by 3508 / 300 * 72 = 841.92 pt; true means
  // the conversion passed.
  EXPECT_TRUE(Convert(source, pdf)) << "JBIG2 is far smaller than LZW";
  EXPECT_THAT(Run({"pdfinfo", pdf}), ::testing::HasSubstr(" 595.2 x 841.92 pts (A4)"));
  ASSERT_EQ(log_.size(), 7u);
  EXPECT_EQ(log_[0], "原图像:" + source);
  // 2480 * 25.4 / 300 = 209.97333... mm and 3508 * 25.4 / 300 = 297.010666... mm, printed to
  // fifteen significant digits, followed by the dpi and the pixel-format label.
  EXPECT_EQ(log_[1], "    宽高:209.973333333333,297.010666666667mm dpi:300 黑白二值");
  // The seven lines are the source, its size and format, the source's byte size, the PDF, its byte
  // size, the verdict and a separator.
  EXPECT_EQ(log_[2], " 大小:" + std::to_string(std::filesystem::file_size(source)));
  EXPECT_EQ(log_[3], "转换后:" + pdf);
  EXPECT_EQ(log_[4], " 大小:" + std::to_string(std::filesystem::file_size(pdf)));
  EXPECT_EQ(log_[5], "处理结果:合格");
  EXPECT_EQ(log_[6], "----------");
}

TEST_F(ImageToPdfTest, EveryFrameBecomesAPageOfItsOwnSize) {
  const std::string source = dir_.File("three.tif");
  // Three frames of different sizes and resolutions are appended to one file.
  WriteTiff(source, SmoothRgb(100, 50), {100, 100}, TiffCompression::Lzw,
            TiffWriteMode::AppendPage);
  WriteTiff(source, Pattern(200, 100), {200, 200}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  WriteTiff(source, SmoothRgb(72, 144), {72, 36}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  const std::string pdf = dir_.File("three.pdf");
  Convert(source, pdf);
  ExpectQpdfCheckPasses(pdf);
  const std::string info = Run({"pdfinfo", "-f", "1", "-l", "3", pdf});
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +3\n"));
  // 100x50 px at 100 dpi and 200x100 px at 200 dpi both come to 72 x 36 pt.
  EXPECT_THAT(info, ::testing::ContainsRegex("Page +1 size: +72 x 36 pts"));
  EXPECT_THAT(info, ::testing::ContainsRegex("Page +2 size: +72 x 36 pts"));
  // The horizontal resolution sizes both dimensions.
  EXPECT_THAT(info, ::testing::ContainsRegex("Page +3 size: +72 x 144 pts"));
  // 72 px at 72 dpi is 25.4 mm and 144 px is 50.8 mm, the third frame's size.
  EXPECT_EQ(log_[1], "    宽高:25.4,50.8mm dpi:72 24位真彩色") << "the last frame is logged";
}

TEST_F(ImageToPdfTest, ALargerPdfIsNotPassed) {
  const std::string source = dir_.File("tiny.png");
  // A 2x2 image is smaller than the PDF wrapping it, so the conversion cannot pass.
  Run({"convert", "-size", "2x2", "xc:red", source});
  const std::string pdf = dir_.File("tiny.pdf");
  // A failed size check returns false rather than raising, and the log records the failure.
  EXPECT_FALSE(Convert(source, pdf));
  EXPECT_EQ(log_[5], "处理结果:不合格");
}

struct PageSizeCase {
  const char* name;
  std::int32_t width;  // pixels
  std::int32_t height;
  std::int32_t dpi;
  const char* mediaBox;  // as `mutool pages` prints its right and top edges
  const char* userUnit;  // "" when the page has none
};

void PrintTo(const PageSizeCase& c, std::ostream* out) {
  *out << c.name;
}

class PageSizes : public ImageToPdfTest, public ::testing::WithParamInterface<PageSizeCase> {};

// Readers refuse pages smaller than 3 pt or larger than 14,400 units a side; the frame keeps
// its proportions on the nearest page they accept, and the log keeps its true size.
TEST_P(PageSizes, StayWithinWhatReadersAccept) {
  const PageSizeCase& c = GetParam();
  const std::string source = dir_.File("frame.bmp");
  WriteBilevelBmp(source, Pattern(c.width, c.height), {c.dpi, c.dpi});
  const std::string pdf = dir_.File("frame.pdf");
  Convert(source, pdf);
  ExpectQpdfCheckPasses(pdf);
  // mutool pages prints each page's MediaBox and any UserUnit.
  const std::string pages = Run({"mutool", "pages", pdf});
  EXPECT_THAT(pages, ::testing::HasSubstr(c.mediaBox));
  if (*c.userUnit != '\0') {
    EXPECT_THAT(pages, ::testing::HasSubstr(std::string("<UserUnit v=\"") + c.userUnit + "\""));
  } else {
    EXPECT_THAT(pages, ::testing::Not(::testing::HasSubstr("UserUnit")));
  }
  EXPECT_THAT(Run({"pdfinfo", pdf}), ::testing::ContainsRegex("Pages: +1\n"));
  // A 1 dpi render only checks that poppler opens the page; Run fails the test on a non-zero exit.
  Run({"pdftoppm", "-r", "1", "-png", pdf, dir_.File("render")});
  // The log keeps the frame's true width, for example 32 * 25.4 / 15629 mm for tiny_square, even
  // though its page was enlarged.
  EXPECT_EQ(log_[1].rfind("    宽高:" + FormatGeneral(c.width * 25.4 / c.dpi) + ",", 0), 0u)
      << log_[1];
}

// 32 px at 15629 dpi is about 0.15 pt, raised to 3. A 1 px column at 300 dpi is 0.24 pt, raised to
// 3, while 3000 px gives 720. 2100 px at 10 dpi is 15120 pt, over 14400, so UserUnit 1.05 brings
// it to 15120 / 1.05 = 14400 units, and the 72 pt height becomes 68.57143.
INSTANTIATE_TEST_SUITE_P(
    Limits, PageSizes,
    ::testing::Values(PageSizeCase{"tiny_square", 32, 32, 15629, "r=\"3\" t=\"3\"", ""},
                      PageSizeCase{"thin_column", 1, 3000, 300, "r=\"3\" t=\"720\"", ""},
                      PageSizeCase{"thin_row", 2000, 1, 300, "r=\"480\" t=\"3\"", ""},
                      PageSizeCase{"wider_than_a_page", 2100, 10, 10, "r=\"14400\" t=\"68.57143\"",
                                   "1.05"},
                      PageSizeCase{"ordinary", 300, 200, 100, "r=\"216\" t=\"144\"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageToPdfTest, AFileIsNeverConvertedOntoItself) {
  const std::string source = dir_.File("scan.tif");
  WriteTiff(source, Pattern(64, 64), {300, 300}, TiffCompression::CcittG4, TiffWriteMode::NewFile);
  // Kept to show that the source is unchanged after each refused attempt.
  const std::string original = ReadFileBytes(source);
  std::filesystem::create_symlink(source, dir_.File("link.pdf"));
  std::filesystem::create_hard_link(source, dir_.File("hard.pdf"));
  // Four names for one file: the path itself, a path through "./", a symbolic link and a hard
  // link. Each must be refused.
  for (const std::string& pdf : {source, dir_.Path().string() + "/./scan.tif",
                                 dir_.File("link.pdf"), dir_.File("hard.pdf")}) {
    try {
      Convert(source, pdf);
      ADD_FAILURE() << pdf << " was accepted";
    } catch (const Error& error) {
      // The message names the output path as it was given.
      EXPECT_EQ(std::string(error.what()), "输出文件就是源文件,不能覆盖!" + pdf);
    }
    EXPECT_EQ(ReadFileBytes(source), original) << pdf;
  }
  // No temporary file and no extra output is left behind.
  EXPECT_THAT(testing::NamesIn(dir_.Path()),
              ::testing::UnorderedElementsAre("data", "hard.pdf", "link.pdf", "scan.tif"));
}

// A full disk as the process sees it: writes beyond the size limit fail with EFBIG.
class FileSizeLimit {
 public:
  // Lowers only the soft limit and keeps the hard one, so the destructor can raise it again.
  // SIGXFSZ is ignored so that an oversized write fails with EFBIG instead of ending the process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the earlier limit and handler, so later tests write freely.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(ImageToPdfTest, APdfThatCannotBeWrittenWholeIsNeverPassedAndReplacesNothing) {
  const std::string source = dir_.File("page.bmp");
  WriteBilevelBmp(source, Pattern(600, 400), {200, 200});
  const std::string pdf = dir_.File("page.pdf");
  ConversionOptions g4;
  g4.BwAsJbig2 = false;
  ASSERT_TRUE(Convert(source, pdf, g4));
  const std::string earlier = ReadFileBytes(pdf);
  try {
    // One byte below the earlier PDF's size, so writing the same PDF again cannot complete.
    const FileSizeLimit full(earlier.size() - 1);
    Convert(source, pdf, g4);
    ADD_FAILURE() << "a PDF that could not be written was accepted";
  } catch (const Error& error) {
    // The PDF is named, not the temporary file it was written as, and the cause is in Chinese.
    EXPECT_THAT(error.what(), ::testing::StartsWith("PDF文件保存失败!" + pdf + " "));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("'" + pdf + "': " + SystemReason(EFBIG)));
    EXPECT_THAT(error.what(), ::testing::Not(::testing::HasSubstr(".part")));
  }
  // The size of a PDF that failed to save is logged as 0.
  EXPECT_EQ(log_[4], " 大小:0");
  EXPECT_EQ(log_[5], "处理结果:不合格");
  EXPECT_EQ(ReadFileBytes(pdf), earlier) << "the earlier PDF stays as it was";
  EXPECT_THAT(testing::NamesIn(dir_.Path()),
              ::testing::UnorderedElementsAre("data", "page.bmp", "page.pdf"))
      << "no temporary file is left";
}

TEST_F(ImageToPdfTest, AnOutputFolderThatTakesNoFilesIsNamedAsTheCause) {
  const std::string source = dir_.File("page.bmp");
  WriteBilevelBmp(source, Pattern(64, 64), {200, 200});
  // A file where the output folder would be: no user, not even root, can create files in it.
  testing::WriteFileBytes(dir_.File("blocked"), "");
  try {
    Convert(source, dir_.File("blocked/page.pdf"));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("目录不能被建立!"));
  }
  const std::string unreadable = dir_.File("folder.tif");
  std::filesystem::create_directory(unreadable);
  try {
    // A folder given as the source cannot be read as an image file; the message names it and adds
    // a reason.
    Convert(unreadable, dir_.File("folder.pdf"));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("文件无法读取!" + unreadable + " "));
  }
}

// A folder where no file can be made: one without write permission, or, for root, which may
// write anywhere else, the kernel's sysfs. Empty when there is none.
std::string FolderThatTakesNoFiles(const ScopedTempDir& dir) {
  if (::geteuid() != 0) {
    const std::string folder = dir.File("read-only");
    std::filesystem::create_directory(folder);
    // Read and execute for the owner only, with no write, so files cannot be created inside it.
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return folder;
  }
  // Root ignores permission bits, so sysfs is used when it is mounted.
  return std::filesystem::exists("/sys/kernel") ? "/sys" : "";
}

TEST_F(ImageToPdfTest, AFolderThatTakesNoFilesIsNamedWithThePdfAndTheCause) {
  const std::string folder = FolderThatTakesNoFiles(dir_);
  if (folder.empty()) {
    GTEST_SKIP() << "no folder refuses root's files";
  }
  // Asks the system which errno creating a file there gives, so the expected message can use the
  // same reason.
  const int refusal =
      ::open((folder + "/.probe").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600) == -1 ? errno : 0;
  ASSERT_NE(refusal, 0);
  const std::string source = dir_.File("page.bmp");
  WriteBilevelBmp(source, Pattern(64, 64), {200, 200});
  const std::string pdf = folder + "/page.pdf";
  EXPECT_EQ(testing::MessageOf([&] { Convert(source, pdf); }),
            "PDF文件创建失败!" + pdf + " " + SystemReason(refusal));
  // The log entry is still complete after the failure.
  EXPECT_EQ(log_.size(), 7u);
}

// Writes `frames` frames to a TIFF: black-and-white ones, which are encoded together, or colour
// ones.
void WriteFrames(const std::string& path, bool bilevel, int frames) {
  for (int page = 0; page < frames; ++page) {
    if (bilevel) {
      // Seed = page, so each 600x400 frame at 72 dpi has its own arrangement of shapes.
      WriteTiff(path, ShapesPage(600, 400, static_cast<unsigned>(page)), {72, 72},
                TiffCompression::Lzw, TiffWriteMode::AppendPage);
    } else {
      WriteTiff(path, SmoothRgb(64, 64), {72, 72}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
    }
  }
}

// Overwrites the compressed strip of frame `frame` (from 0) so that it no longer decodes.
void BreakFrame(const std::string& path, int frame) {
  const std::string dump = testing::RunOrThrow({"tiffdump", path});
  // tiffdump prints one StripOffsets line per directory, in file order; the group captures the
  // first offset after '<'.
  const std::regex stripOffset(R"(StripOffsets \(273\) (?:LONG|SHORT) \(\d+\) \d+<(\d+))");
  auto match = std::sregex_iterator(dump.begin(), dump.end(), stripOffset);
  // Skips `frame` matches: frame 2 skips two and breaks the third frame.
  for (int page = 0; page < frame; ++page) {
    ASSERT_NE(match, std::sregex_iterator());
    ++match;
  }
  ASSERT_NE(match, std::sregex_iterator());
  std::string bytes = ReadFileBytes(path);
  const std::size_t offset = std::stoul((*match)[1]);
  // The overwrite needs 200 bytes inside the file.
  ASSERT_LT(offset + 200, bytes.size());
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 200, '\xFF');
  testing::WriteFileBytes(path, bytes);
}

// An executable shell script.
std::string WriteScript(const std::string& path, const std::string& body) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testing::WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
  // owner_all is read, write and execute for the owner only, which lets the conversion run the
  // script.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// What makes a conversion fail: the source, and what it is converted with.
struct FailureSetup {
  std::string source;
  std::string messageStart;
  ConversionOptions options;
  std::string encoder;    // the deployed encoder when empty
  std::string ocrHelper;  // recognition in process when empty
};

FailureSetup TiffThatFailsToLoad(const ScopedTempDir& dir) {
  FailureSetup setup;
  setup.source = dir.File("fax.tif");
  // A file from the libtiff test corpus that the loader fails on.
  std::filesystem::copy_file(testing::CorpusPath("libtiff/testfax3_bug54_1dnoEOL.tif"),
                             setup.source);
  setup.messageStart = "图像加载失败!" + setup.source + " ";
  return setup;
}

FailureSetup ColourTiffWithABadLastPage(const ScopedTempDir& dir) {
  FailureSetup setup;
  setup.source = dir.File("colour.tif");
  WriteFrames(setup.source, false, 3);
  // Breaks the last of three colour frames, so the earlier pages convert before the failure.
  BreakFrame(setup.source, 2);
  setup.messageStart = "图像加载失败!" + setup.source + " cannot decode TIFF strip";
  return setup;
}

FailureSetup BilevelTiffWithABadPage(const ScopedTempDir& dir) {
  FailureSetup setup;
  setup.source = dir.File("bilevel.tif");
  WriteFrames(setup.source, true, 4);
  // Breaks the third of four bilevel frames, which are encoded together.
  BreakFrame(setup.source, 2);
  setup.messageStart = "图像加载失败!" + setup.source + " cannot decode TIFF strip";
  return setup;
}

FailureSetup EncoderThatFails(const ScopedTempDir& dir) {
  FailureSetup setup;
  setup.source = dir.File("page.tif");
  WriteFrames(setup.source, true, 1);
  setup.encoder = WriteScript(dir.File("tools/jbig2"), "echo out of symbols >&2\nexit 3");
  setup.messageStart = "jbig2编码失败!";
  return setup;
}

FailureSetup EncoderKilledBySignal(const ScopedTempDir& dir) {
  FailureSetup setup;
  setup.source = dir.File("pages.tif");
  WriteFrames(setup.source, true, 12);
  // The script kills its own shell with SIGKILL, so the encoder ends by a signal rather than an
  // exit code.
  setup.encoder = WriteScript(dir.File("tools/jbig2"), "kill -KILL $$");
  setup.messageStart = "jbig2编码失败!";
  return setup;
}

FailureSetup RecognitionThatFails(const ScopedTempDir& dir) {
  FailureSetup setup;
  setup.source = dir.File("text.tif");
  WriteFrames(setup.source, false, 1);
  setup.options.TwoLayerPdf = true;
  // The helper writes its flag file next to itself instead of recognising anything.
  setup.ocrHelper = WriteScript(dir.File("tools/qxocr"),
                                "printf 'no识别失败' > \"$(dirname \"$0\")/qxocr_ocrflag.txt\"");
  setup.messageStart = "office_ocr识别失败!识别失败";
  return setup;
}

struct FailedConversionCase {
  const char* name;
  // Builds the failing source and tools inside the test's folder.
  FailureSetup (*prepare)(const ScopedTempDir& dir);
};

void PrintTo(const FailedConversionCase& c, std::ostream* out) {
  *out << c.name;
}

class FailedConversion : public ImageToPdfTest,
                         public ::testing::WithParamInterface<FailedConversionCase> {};

// Whatever made it fail, a conversion that raised leaves no PDF of its own: none under the PDF's
// name, an earlier one there byte for byte as it was, and no temporary file. Its log entry is
// still made.
TEST_P(FailedConversion, LeavesNoPdfAndAnEarlierOneAsItWas) {
  const FailureSetup setup = GetParam().prepare(dir_);
  // The encoder is replaced only when the setup names one; the helper always comes from the setup,
  // where empty means recognition in process.
  if (!setup.encoder.empty()) {
    encoder_ = setup.encoder;
  }
  ocrHelper_ = setup.ocrHelper;
  const std::string pdf = dir_.File("out/result.pdf");
  const std::string earlier = "%PDF-1.4 from an earlier run\n";
  // First with no PDF present, then with an earlier PDF that must survive byte for byte.
  for (const bool hadPdf : {false, true}) {
    if (hadPdf) {
      testing::WriteFileBytes(pdf, earlier);
    }
    const std::string message =
        testing::MessageOf([&] { Convert(setup.source, pdf, setup.options); });
    EXPECT_THAT(message, ::testing::StartsWith(setup.messageStart));
    // Convert cleared the log, so these seven lines belong to this run.
    ASSERT_EQ(log_.size(), 7u);
    EXPECT_EQ(log_[4], " 大小:0");
    EXPECT_EQ(log_[5], "处理结果:不合格") << "a conversion that raised never passes";
    if (hadPdf) {
      EXPECT_EQ(ReadFileBytes(pdf), earlier);
      // Only the earlier PDF remains: no temporary file is left beside it.
      EXPECT_THAT(testing::NamesIn(dir_.File("out")), ::testing::ElementsAre("result.pdf"));
    } else {
      EXPECT_THAT(testing::NamesIn(dir_.File("out")), ::testing::IsEmpty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedConversion,
    ::testing::Values(FailedConversionCase{"TiffThatFailsToLoad", TiffThatFailsToLoad},
                      FailedConversionCase{"ColourTiffWithABadLastPage",
                                           ColourTiffWithABadLastPage},
                      FailedConversionCase{"BilevelTiffWithABadPage", BilevelTiffWithABadPage},
                      FailedConversionCase{"EncoderThatFails", EncoderThatFails},
                      FailedConversionCase{"EncoderKilledBySignal", EncoderKilledBySignal},
                      FailedConversionCase{"RecognitionThatFails", RecognitionThatFails}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop while the helper recognises a page ends the helper and the conversion as a stop, not
// as a failed recognition: no second attempt, no PDF, an earlier one as it was.
TEST_F(ImageToPdfTest, AStopDuringRecognitionEndsTheHelperAndCommitsNothing) {
  const std::string source = dir_.File("text.tif");
  WriteFrames(source, false, 1);
  // The helper records each start and publishes its pid by rename, so the stopper never reads a
  // half-written file; exec lets the sleeping process keep that pid.
  ocrHelper_ = WriteScript(dir_.File("tools/qxocr"),
                           "here=$(dirname \"$0\")\n"
                           "echo started >> \"$here/starts\"\n"
                           "echo $$ > \"$here/pid.new\" && mv \"$here/pid.new\" \"$here/pid\"\n"
                           "exec sleep 600");
  const std::string pdf = dir_.File("out/text.pdf");
  std::filesystem::create_directory(dir_.File("out"));
  testing::WriteFileBytes(pdf, "earlier");
  ConversionOptions twoLayers;
  twoLayers.TwoLayerPdf = true;

  RunControl control;
  const ScopedRunControl installed(control);
  std::atomic<bool> ended = false;
  std::thread stopper([&] {
    // Polls every 10 ms until the helper has published its pid; `ended` lets the thread leave if
    // Convert returns first.
    while (!ended && !std::filesystem::exists(dir_.File("tools/pid"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Set only once the helper runs, so the stop arrives during recognition.
    control.stopRequested = true;
  });
  bool stopped = false;
  try {
    Convert(source, pdf, twoLayers);
  } catch (const RunStopped&) {
    stopped = true;
  } catch (const Error& error) {
    ADD_FAILURE() << error.what();
  }
  ended = true;
  stopper.join();
  EXPECT_TRUE(stopped);
  // A single start line shows that the stop did not lead to a retry.
  EXPECT_EQ(ReadFileBytes(dir_.File("tools/starts")), "started\n") << "no second attempt";
  const pid_t helper = std::stoi(ReadFileBytes(dir_.File("tools/pid")));
  // Signal 0 only probes for the process: -1 means the helper can no longer be signalled.
  EXPECT_EQ(::kill(helper, 0), -1) << "the helper still runs";
  EXPECT_EQ(ReadFileBytes(pdf), "earlier");
  EXPECT_THAT(testing::NamesIn(dir_.File("out")), ::testing::ElementsAre("text.pdf"));
}

// A file name of 80 Chinese characters fits the name limit; so must the temporary file.
TEST_F(ImageToPdfTest, ALongNameConverts) {
  std::string name;
  for (int i = 0; i < 80; ++i) {
    // "档" is three bytes in UTF-8, so the stem is 240 bytes and each file name 244, under the
    // common 255-byte name limit.
    name += "档";
  }
  const std::string source = dir_.File(name + ".tif");
  WriteFrames(dir_.File("short.tif"), true, 1);
  std::filesystem::rename(dir_.File("short.tif"), source);
  const std::string pdf = dir_.File(name + ".pdf");
  EXPECT_TRUE(Convert(source, pdf));
  ExpectQpdfCheckPasses(pdf);
  // Only the source and the PDF exist afterwards, so no longer-named temporary file was left.
  EXPECT_THAT(testing::NamesIn(dir_.Path()),
              ::testing::UnorderedElementsAre("data", name + ".tif", name + ".pdf"));
}

// Opening them for reading could wait for ever (a named pipe without a writer) or act on a
// device; they are refused before anything opens them.
TEST_F(ImageToPdfTest, SourcesThatAreNotRegularFilesAreRefusedAtOnce) {
  const std::string fifo = dir_.File("pipe.tif");
  // A named pipe with no writer, which a plain open for reading would wait on.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir_.File("socket.tif");
  const UniqueFd socketFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the path is shorter than sun_path, so the copy stays
  // NUL-terminated.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Each kind must be named in the message; /dev/null stands for a device file.
  const std::pair<std::string, std::string> sources[] = {
      {fifo, "命名管道"}, {socketPath, "套接字"}, {"/dev/null", "设备文件"}};
  for (const auto& [source, kind] : sources) {
    EXPECT_EQ(testing::MessageOf([&] { Convert(source, dir_.File("out/refused.pdf")); }),
              "图像加载失败!" + source + " 不是普通文件(" + kind + ")");
  }
  // They are refused before the output folder is created.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out"))) << "nothing is made for them";
}

TEST_F(ImageToPdfTest, WorkFilesDoNotOutliveTheCall) {
  const std::string source = dir_.File("bw.bmp");
  WriteBilevelBmp(source, Pattern(64, 64), {300, 300});
  Convert(source, dir_.File("bw.pdf"));
  const std::string temp = TempFolder(false);
  // Work file names the conversion uses in the temporary folder; none may remain after the call.
  for (const char* name :
       {"pagefold_pdflibdll_demo.bmp", "pagefold_pdflibdll_demo.jb2", "img2jbig2_demo.bmp"}) {
    EXPECT_FALSE(std::filesystem::exists(temp + name)) << name;
  }
}

TEST_F(ImageToPdfTest, ProbeErrorsReachTheCallerAfterTheLogEntry) {
  const std::string missing = dir_.File("missing.tif");
  try {
    Convert(missing, dir_.File("missing.pdf"));
    FAIL() << "expected an error";
  } catch (const Error& error) {
    // The probe's error reaches the caller unchanged.
    EXPECT_EQ(std::string(error.what()), "文件不存在!" + missing);
  }
  // The log entry is still written in full, with a zero size and a failed verdict.
  ASSERT_EQ(log_.size(), 7u);
  EXPECT_EQ(log_[4], " 大小:0");
  EXPECT_EQ(log_[5], "处理结果:不合格");
}

}  // namespace
}  // namespace pagefold
