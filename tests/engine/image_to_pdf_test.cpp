#include "engine/image_to_pdf.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "image/image_writers.h"
#include "platform/temp_folder.h"
#include "store/deployment.h"
#include "support/bitmap_fixtures.h"
#include "support/reference_decoding.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/number_text.h"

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
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdfimages", "pdfinfo", "pdftoppm", "mutool", "convert"}) {
      if (!HaveProgram(tool)) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    encoder_ = tools_.DeployJbig2Encoder();
  }

  bool Convert(const std::string& source, const std::string& pdf,
               const ConversionOptions& options = {}) {
    log_.clear();
    return ConvertImageToPdf(tools_, encoder_, "", source, pdf, options, &log_);
  }

  std::string Run(const std::vector<std::string>& argv) {
    const auto result = RunCommand(argv);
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
  FileLog log_;
};

BilevelBitmap Pattern(std::int32_t width, std::int32_t height) {
  BilevelBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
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
    WriteBilevelBmp(source, Pattern(301, 203), {150, 150});
  } else {
    WriteTiff(source + ".tif", SmoothRgb(301, 203), {150, 150}, TiffCompression::Lzw,
              TiffWriteMode::NewFile);
    std::filesystem::rename(source + ".tif", dir_.File("page.tif"));
  }
  const std::string input = c.bilevel ? source : dir_.File("page.tif");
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
  EXPECT_THAT(Run({"pdfinfo", pdf}), ::testing::HasSubstr(" 144.48 x 97.44 pts"));
}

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
    SCOPED_TRACE(jbig2 ? "jbig2" : "g4");
    ConversionOptions options;
    options.BwAsJbig2 = jbig2;
    const std::string pdf = dir_.File(jbig2 ? "jbig2.pdf" : "g4.pdf");
    Convert(source, pdf, options);
    // MuPDF draws a 1-bit image at its own resolution exactly.
    const std::string pbm = dir_.File("page.pbm");
    Run({"mutool", "draw", "-q", "-r", "200", "-c", "mono", "-o", pbm, pdf, "1"});
    const std::string drawn = Run({"convert", pbm, "-depth", "1", "gray:-"});
    ASSERT_EQ(drawn.size(), pattern.Bits().size());
    const std::vector<bool> mupdf = BlackPixels(drawn, pattern, true);
    // Poppler's scaler may move pixels along edges; render grey, threshold, and compare the
    // pixels away from any edge exactly.
    const std::string prefix = dir_.File("poppler");
    Run({"pdftoppm", "-r", "200", "-gray", "-singlefile", pdf, prefix});
    const std::string grey = Run({"convert", prefix + ".pgm", "gray:-"});
    ASSERT_EQ(grey.size(), static_cast<std::size_t>(pattern.Width()) * pattern.Height());
    const std::vector<bool> poppler = BlackPixels(grey, pattern, false);
    std::size_t mupdfDifferences = 0;
    std::size_t popplerDifferences = 0;
    for (std::int32_t y = 0; y < pattern.Height(); ++y) {
      for (std::int32_t x = 0; x < pattern.Width(); ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * pattern.Width() + x;
        mupdfDifferences += mupdf[at] != pattern.IsBlack(x, y);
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
  for (std::int32_t cy = 0; cy + 30 <= height; cy += 30) {
    for (std::int32_t cx = 0; cx + 30 <= width; cx += 30) {
      const unsigned shape = (static_cast<unsigned>(cx / 30 * 3 + cy / 30 * 2) + seed) % 5;
      for (std::int32_t y = 0; y < 20; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
          const bool ring = (x < 3 || y < 3 || x > 12 || y > 16);
          const bool black = shape == 0   ? ring
                             : shape == 1 ? x > 6 && x < 10
                             : shape == 2 ? y > 8 && y < 13 && x < 12
                             : shape == 3 ? x < 4 || y > 15
                                          : false;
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
  if (!HaveProgram("gs")) {
    GTEST_SKIP() << "Ghostscript is not installed";
  }
  const FramesCase& c = GetParam();
  const std::string source = dir_.File("frames.tif");
  std::vector<BilevelBitmap> frames;
  for (std::size_t i = 0; i < c.bilevel.size(); ++i) {
    frames.push_back(
        ShapesPage(240 + 30 * static_cast<std::int32_t>(i), 180, static_cast<unsigned>(i)));
    if (c.bilevel[i]) {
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
      globals.insert(ReferenceIn(pdf, row[10], "/JBIG2Globals"));
    }
  }
  EXPECT_EQ(jbig2Images, std::count(c.bilevel.begin(), c.bilevel.end(), true));
  if (c.sharedGlobals) {
    ASSERT_EQ(globals.size(), 1u);
    EXPECT_NE(*globals.begin(), 0);
  } else {
    EXPECT_EQ(globals, std::set<int>{0});
  }

  // Neither the frames' BMP work files nor the JBIG2 file outlive the call.
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder(false))) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("pagefold_pdflibdll_demo-") ||
                 name == "pagefold_pdflibdll_demo.jb2")
        << name;
  }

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
    std::snprintf(poppler, sizeof poppler, "poppler-%03d.pbm", image++);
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
  for (const Case c : {Case{true, "jp2"}, Case{false, "jpg"}}) {
    ConversionOptions options;
    options.ColourAsJpeg2000 = c.jpeg2000;
    const std::string pdf = dir_.File(std::string("colour-") + c.extension + ".pdf");
    Convert(source, pdf, options);
    // The encoders are deterministic, so encoding the page again gives the work file.
    const std::string expected = dir_.File(std::string("expected.") + c.extension);
    if (c.jpeg2000) {
      WriteJp2(expected, gradient, {100, 100}, 15 / 1000.0);
    } else {
      WriteJpeg(expected, gradient, {100, 100}, 75);
    }
    Run({"pdfimages", "-all", pdf, dir_.File("extracted")});
    EXPECT_EQ(ReadFileBytes(dir_.File(std::string("extracted-000.") + c.extension)),
              ReadFileBytes(expected));
  }
}

TEST_F(ImageToPdfTest, JpegPagesKeepTheirLook) {
  const RgbBitmap gradient = SmoothRgb(320, 240);
  const std::string source = dir_.File("colour.tif");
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
  EXPECT_GE(Psnr(rendered.samples, gradient.Pixels()), 30.0);
}

TEST_F(ImageToPdfTest, A4PageAt300DpiIsSizedAndLogged) {
  const std::string source = dir_.File("a4.tif");
  WriteTiff(source, Pattern(2480, 3508), {300, 300}, TiffCompression::Lzw, TiffWriteMode::NewFile);
  const std::string pdf = dir_.File("a4.pdf");
  EXPECT_TRUE(Convert(source, pdf)) << "JBIG2 is far smaller than LZW";
  EXPECT_THAT(Run({"pdfinfo", pdf}), ::testing::HasSubstr(" 595.2 x 841.92 pts (A4)"));
  ASSERT_EQ(log_.size(), 7u);
  EXPECT_EQ(log_[0], "原图像:" + source);
  EXPECT_EQ(log_[1], "    宽高:209.973333333333,297.010666666667mm dpi:300 黑白二值");
  EXPECT_EQ(log_[2], " 大小:" + std::to_string(std::filesystem::file_size(source)));
  EXPECT_EQ(log_[3], "转换后:" + pdf);
  EXPECT_EQ(log_[4], " 大小:" + std::to_string(std::filesystem::file_size(pdf)));
  EXPECT_EQ(log_[5], "处理结果:合格");
  EXPECT_EQ(log_[6], "----------");
}

TEST_F(ImageToPdfTest, EveryFrameBecomesAPageOfItsOwnSize) {
  const std::string source = dir_.File("three.tif");
  WriteTiff(source, SmoothRgb(100, 50), {100, 100}, TiffCompression::Lzw,
            TiffWriteMode::AppendPage);
  WriteTiff(source, Pattern(200, 100), {200, 200}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  WriteTiff(source, SmoothRgb(72, 144), {72, 36}, TiffCompression::Lzw, TiffWriteMode::AppendPage);
  const std::string pdf = dir_.File("three.pdf");
  Convert(source, pdf);
  ExpectQpdfCheckPasses(pdf);
  const std::string info = Run({"pdfinfo", "-f", "1", "-l", "3", pdf});
  EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +3\n"));
  EXPECT_THAT(info, ::testing::ContainsRegex("Page +1 size: +72 x 36 pts"));
  EXPECT_THAT(info, ::testing::ContainsRegex("Page +2 size: +72 x 36 pts"));
  // The horizontal resolution sizes both dimensions.
  EXPECT_THAT(info, ::testing::ContainsRegex("Page +3 size: +72 x 144 pts"));
  EXPECT_EQ(log_[1], "    宽高:25.4,50.8mm dpi:72 24位真彩色") << "the last frame is logged";
}

TEST_F(ImageToPdfTest, ALargerPdfIsNotPassed) {
  const std::string source = dir_.File("tiny.png");
  Run({"convert", "-size", "2x2", "xc:red", source});
  const std::string pdf = dir_.File("tiny.pdf");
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
  const std::string pages = Run({"mutool", "pages", pdf});
  EXPECT_THAT(pages, ::testing::HasSubstr(c.mediaBox));
  if (*c.userUnit != '\0') {
    EXPECT_THAT(pages, ::testing::HasSubstr(std::string("<UserUnit v=\"") + c.userUnit + "\""));
  } else {
    EXPECT_THAT(pages, ::testing::Not(::testing::HasSubstr("UserUnit")));
  }
  EXPECT_THAT(Run({"pdfinfo", pdf}), ::testing::ContainsRegex("Pages: +1\n"));
  Run({"pdftoppm", "-r", "1", "-png", pdf, dir_.File("render")});
  EXPECT_EQ(log_[1].rfind("    宽高:" + FormatGeneral(c.width * 25.4 / c.dpi) + ",", 0), 0u)
      << log_[1];
}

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
  const std::string original = ReadFileBytes(source);
  std::filesystem::create_symlink(source, dir_.File("link.pdf"));
  std::filesystem::create_hard_link(source, dir_.File("hard.pdf"));
  for (const std::string& pdf : {source, dir_.Path().string() + "/./scan.tif",
                                 dir_.File("link.pdf"), dir_.File("hard.pdf")}) {
    try {
      Convert(source, pdf);
      ADD_FAILURE() << pdf << " was accepted";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), "输出文件就是源文件,不能覆盖!" + pdf);
    }
    EXPECT_EQ(ReadFileBytes(source), original) << pdf;
  }
  EXPECT_THAT(testing::NamesIn(dir_.Path()),
              ::testing::UnorderedElementsAre("data", "hard.pdf", "link.pdf", "scan.tif"));
}

// A full disk as the process sees it: writes beyond the size limit fail with EFBIG.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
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
    const FileSizeLimit full(earlier.size() - 1);
    Convert(source, pdf, g4);
    ADD_FAILURE() << "a PDF that could not be written was accepted";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("PDF文件保存失败!"));
  }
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
    Convert(unreadable, dir_.File("folder.pdf"));
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("文件无法读取!" + unreadable + " "));
  }
}

struct FailingFrameCase {
  const char* name;
  bool bilevel;  // black-and-white frames, which are encoded together; else colour frames
  int frames;
  int broken;  // the frame that no longer decodes, from 0
};

void PrintTo(const FailingFrameCase& c, std::ostream* out) {
  *out << c.name;
}

class FailingFrame : public ImageToPdfTest,
                     public ::testing::WithParamInterface<FailingFrameCase> {};

TEST_P(FailingFrame, LeavesTheFinishedPagesAndTheLogEntry) {
  const FailingFrameCase& c = GetParam();
  const std::string source = dir_.File("broken.tif");
  for (int page = 0; page < c.frames; ++page) {
    if (c.bilevel) {
      WriteTiff(source, ShapesPage(600, 400, static_cast<unsigned>(page)), {72, 72},
                TiffCompression::Lzw, TiffWriteMode::AppendPage);
    } else {
      WriteTiff(source, SmoothRgb(64, 64), {72, 72}, TiffCompression::Lzw,
                TiffWriteMode::AppendPage);
    }
  }
  // Overwrite the broken page's compressed strip so that it no longer decodes.
  const std::string dump = Run({"tiffdump", source});
  const std::regex stripOffset(R"(StripOffsets \(273\) (?:LONG|SHORT) \(\d+\) \d+<(\d+))");
  auto match = std::sregex_iterator(dump.begin(), dump.end(), stripOffset);
  for (int page = 0; page < c.broken; ++page) {
    ASSERT_NE(match, std::sregex_iterator());
    ++match;
  }
  ASSERT_NE(match, std::sregex_iterator());
  std::string bytes = ReadFileBytes(source);
  const std::size_t offset = std::stoul((*match)[1]);
  ASSERT_LT(offset + 200, bytes.size());
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 200, '\xFF');
  testing::WriteFileBytes(source, bytes);
  const std::string pdf = dir_.File("broken.pdf");
  try {
    Convert(source, pdf);
    FAIL() << "expected an error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(),
                ::testing::StartsWith("图像加载失败!" + source + " cannot decode TIFF strip"));
  }
  EXPECT_EQ(log_.size(), 7u);
  EXPECT_EQ(log_[5], "处理结果:不合格") << "a conversion that raised never passes";
  EXPECT_THAT(Run({"pdfinfo", pdf}),
              ::testing::ContainsRegex("Pages: +" + std::to_string(c.broken + 1) + "\n"));
  const auto rows = PdfImageRows(pdf);
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.broken)) << "the broken page is left empty";
  if (c.bilevel) {
    for (const auto& row : rows) {
      EXPECT_NE(ReferenceIn(pdf, row[10], "/JBIG2Globals"), 0) << "encoded together";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, FailingFrame,
                         ::testing::Values(FailingFrameCase{"Colour", false, 3, 1},
                                           FailingFrameCase{"Bilevel", true, 4, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageToPdfTest, WorkFilesDoNotOutliveTheCall) {
  const std::string source = dir_.File("bw.bmp");
  WriteBilevelBmp(source, Pattern(64, 64), {300, 300});
  Convert(source, dir_.File("bw.pdf"));
  const std::string temp = TempFolder(false);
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
    EXPECT_EQ(std::string(error.what()), "文件不存在!" + missing);
  }
  ASSERT_EQ(log_.size(), 7u);
  EXPECT_EQ(log_[4], " 大小:0");
  EXPECT_EQ(log_[5], "处理结果:不合格");
}

}  // namespace
}  // namespace pagefold
