// One A4 page at 300 dpi converted in process, per codec, beside the PDF library's own share:
// loading the already-encoded work file, placing it and writing the document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/image_to_pdf.h"
#include "image/image_writers.h"
#include "pdf/pdf_library.h"
#include "store/deployment.h"

namespace pagefold {
namespace {

constexpr std::int32_t kWidth = 2480;
constexpr std::int32_t kHeight = 3508;
// Both test pages and every written work file carry this resolution.
constexpr Resolution k300Dpi{300, 300};

// Same scheme as the other benches, in its own folder, with XDG_DATA_HOME set once on the first
// call.
std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "pagefold-convert-bench";
    std::filesystem::create_directories(path);
    setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
    return path;
  }();
  return folder;
}

std::string File(const std::string& name) {
  return (Folder() / name).string();
}

// The comma expression lets a static bool's initializer call DeployJbig2Encoder exactly once, on
// the first call. Every benchmark then shares this one deployment. The (void) cast only silences
// the unused-variable warning.
ToolDeployment& Tools() {
  static ToolDeployment tools;
  static const bool deployed = (tools.DeployJbig2Encoder(), true);
  (void)deployed;
  return tools;
}

// Lines of words made from a small alphabet of glyph shapes, like a typed page: the same few
// dozen shapes recur thousands of times, as letters do.
const std::string& TextPage() {
  // Built and written on the first call only; there is no check for an existing file, so each
  // process writes it again.
  static const std::string path = [] {
    constexpr int kGlyphs = 40;
    constexpr std::int32_t kGlyphWidth = 22;
    constexpr std::int32_t kGlyphHeight = 32;
    // A fixed seed, so the page is identical on every run.
    std::mt19937 random(5);
    std::vector<std::vector<bool>> glyphs(kGlyphs);
    for (auto& glyph : glyphs) {
      glyph.resize(kGlyphWidth * kGlyphHeight);
      // A stroke pattern: a few bars and a bowl, different for every glyph.
      const int bar = static_cast<int>(random() % 14) + 3;
      // The bowl radius is 6 to 15. A pixel is inked when its squared distance from the centre
      // (11,16) lies strictly within 14 of radius squared; with bowl 10, that is 86 < ring < 114,
      // a thin ring.
      const int bowl = static_cast<int>(random() % 10) + 6;
      for (std::int32_t y = 0; y < kGlyphHeight; ++y) {
        for (std::int32_t x = 0; x < kGlyphWidth; ++x) {
          const int dx = x - kGlyphWidth / 2;
          const int dy = y - kGlyphHeight / 2;
          const int ring = dx * dx + dy * dy;
          glyph[y * kGlyphWidth + x] =
              (x >= bar && x < bar + 4) || (ring > bowl * bowl - 14 && ring < bowl * bowl + 14);
        }
      }
    }
    BilevelBitmap page(kWidth, kHeight);
    // Lines of 32-pixel glyphs every 55 rows, from row 250 up to row 3257.
    for (std::int32_t line = 250; line < kHeight - 250; line += 55) {
      // The bound is checked only when a word starts. A word starting at x ≤ 2179 with up to 9
      // letters at 25 pixels each ends by 2179 + 8 * 25 + 22 = 2401, inside the 2480-pixel width.
      for (std::int32_t x = 200; x < kWidth - 300;) {
        const int letters = 2 + static_cast<int>(random() % 8);
        for (int letter = 0; letter < letters; ++letter, x += kGlyphWidth + 3) {
          const auto& glyph = glyphs[random() % kGlyphs];
          for (std::int32_t y = 0; y < kGlyphHeight; ++y) {
            for (std::int32_t i = 0; i < kGlyphWidth; ++i) {
              page.SetBlack(x + i, line + y, glyph[y * kGlyphWidth + i]);
            }
          }
        }
        // Together with the 3 pixels after the last letter, this leaves 28 pixels between words.
        x += 25;
      }
    }
    const std::string file = File("text.tif");
    // Written as LZW rather than G4, so every bilevel codec starts from the same lossless source.
    WriteTiff(file, page, k300Dpi, TiffCompression::Lzw, TiffWriteMode::NewFile);
    return file;
  }();
  return path;
}

const std::string& ColourPage() {
  static const std::string path = [] {
    // Seed 9; red ramps with x/10, green with y/14 and blue with (x+y)/24. The & 0xFF wraps
    // overflow: x = 2479 with noise 11 gives 247 + 11 = 258, stored as 2.
    RgbBitmap page(kWidth, kHeight);
    std::mt19937 random(9);
    for (std::int32_t y = 0; y < kHeight; ++y) {
      auto row = page.Row(y);
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const int noise = static_cast<int>(random() % 12);
        row[3 * x] = static_cast<std::uint8_t>((x / 10 + noise) & 0xFF);
        row[3 * x + 1] = static_cast<std::uint8_t>((y / 14 + noise) & 0xFF);
        row[3 * x + 2] = static_cast<std::uint8_t>(((x + y) / 24) & 0xFF);
      }
    }
    const std::string file = File("colour.tif");
    WriteTiff(file, page, k300Dpi, TiffCompression::Lzw, TiffWriteMode::NewFile);
    return file;
  }();
  return path;
}

struct Codec {
  const char* name;
  bool colour;
  ConversionOptions options;
};

// Indices 0 and 3 (and any other value besides 1 and 2) keep default options. Index 1 turns
// ColourAsJpeg2000 off and index 2 turns BwAsJbig2 off.
Codec CodecOf(int index) {
  ConversionOptions options;
  switch (index) {
    case 0:
      return {"jpeg2000", true, options};
    case 1:
      options.ColourAsJpeg2000 = false;
      return {"jpeg", true, options};
    case 2:
      options.BwAsJbig2 = false;
      return {"g4", false, options};
    default:
      return {"jbig2", false, options};
  }
}

void BM_ConvertA4Page(benchmark::State& state) {
  const Codec codec = CodecOf(static_cast<int>(state.range(0)));
  // The source page is built before the loop, so it is never timed.
  const std::string& source = codec.colour ? ColourPage() : TextPage();
  ToolDeployment& tools = Tools();
  for (auto _ : state) {
    // Every pass overwrites the same out.pdf, with no log.
    ConvertImageToPdf(tools, tools.Jbig2EncoderPath(), "", source, File("out.pdf"), codec.options,
                      nullptr);
  }
  state.SetLabel(codec.name);
}
// Indices 0 to 3, one per case of CodecOf.
BENCHMARK(BM_ConvertA4Page)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What the PDF library alone costs for a page whose work file is already encoded.
void BM_PdfLibraryShare(benchmark::State& state) {
  struct WorkFile {
    const char* type;
    std::string path;
  };
  const int index = static_cast<int>(state.range(0));
  // The work file is encoded once, before timing, from a bitmap with nothing drawn on it. The type
  // string tells PdfLoadImageFile which format the file holds.
  const WorkFile work = [&]() -> WorkFile {
    const std::string path = File("work" + std::to_string(index));
    switch (index) {
      case 0:
        WriteJp2(path, RgbBitmap(kWidth, kHeight), k300Dpi, 0.015);
        return {"JPEG2000", path};
      case 1:
        WriteJpeg(path, RgbBitmap(kWidth, kHeight), k300Dpi, 75);
        return {"JPEG", path};
      default:
        WriteTiff(path, BilevelBitmap(kWidth, kHeight), k300Dpi, TiffCompression::CcittG4,
                  TiffWriteMode::NewFile);
        return {"TIFF", path};
    }
  }();
  // The library is loaded once, outside the loop, from the path that DeployPdfLibrary returns.
  const PdfEntryPoints& pdf = LoadPdfLibrary(Tools().DeployPdfLibrary());
  for (auto _ : state) {
    // Each pass builds a whole document on a new handle. The image is loaded, placed and closed
    // inside the page, the page inside the document, and the handle is freed last.
    PdfHandle* p = pdf.PDF_new();
    pdf.PDF_set_parameter(p, "errorpolicy", "return");
    PdfBeginDocument(pdf, p, File("share.pdf"), "");
    pdf.PDF_begin_page_ext(p, 595, 842, "");
    const int image = PdfLoadImageFile(pdf, p, work.type, work.path, "");
    pdf.PDF_fit_image(p, image, 0, 0, "adjustpage dpi=300 fitmethod=meet");
    pdf.PDF_close_image(p, image);
    pdf.PDF_end_page_ext(p, "");
    pdf.PDF_end_document(p, "");
    PdfDeleteQuietly(pdf, p);
  }
  state.SetLabel(work.type);
}
// Indices 0 to 2, one per case of the work-file switch.
BENCHMARK(BM_PdfLibraryShare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pagefold

BENCHMARK_MAIN();
