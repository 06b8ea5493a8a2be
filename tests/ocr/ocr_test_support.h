#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

// Fixtures of the OCR tests: pages rendered with ImageMagick, what Tesseract's own program reads
// in them, what poppler extracts from a PDF, and deployed tools.
namespace pagefold::testing {

// A word with its box; pixels for images (top-left origin), points for PDF pages (top-left).
struct BoxedWord {
  std::string text;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// A page of text in one recognition language, for the text layer's tests and its bench.
struct LanguagePage {
  const char* name;
  const char* text;  // lines separated by "\n", rendered at 11 pt with `font`
  const char* font;  // ImageMagick's name
  int language;      // 0..6
  const char* tesseractLanguage;
  bool byCharacter;  // a script written without spaces between words
};
// English, French, Russian, Korean and Simplified Chinese.
const std::vector<LanguagePage>& LanguagePages();

// True when Tesseract has the language's data.
bool HaveTesseractLanguage(const std::string& language);

// Renders `text` (lines separated by "\n") in ImageMagick's font `font` at `points` pt and
// 300 dpi onto white with a margin, as 8-bit grey, or bilevel with `bilevel`. The format
// follows the file's extension.
void RenderTextPage(const std::string& path, const std::string& text, const std::string& font,
                    int points, bool bilevel = false);

// The words that the `tesseract` program reads in the image, in its reading order.
std::vector<BoxedWord> TesseractWords(const std::string& image, const std::string& language);

// The same words as Tesseract's plain text separates them: with the data of Chinese, Japanese and
// Korean it keeps only the blanks it found, so that characters and syllables that it boxed one
// by one come together in their words; the boxes of the parts are united.
std::vector<BoxedWord> TesseractTextWords(const std::string& image, const std::string& language);

// The words that `pdftotext -bbox` extracts from every page of the PDF.
std::vector<BoxedWord> PdfWords(const std::string& pdf);

// All text that `pdftotext` extracts (in content stream order with `raw`, which also keeps
// hyphens at line ends), and the same without any whitespace.
std::string PdfText(const std::string& pdf, bool raw = false);
std::string WithoutWhitespace(const std::string& text);

// The text of every text-showing operation in the PDF's content streams, in order, as qpdf
// expands them: what the PDF holds, also where it lies outside the page.
std::string ShownText(const std::string& pdf);

std::vector<std::string> TextsOf(const std::vector<BoxedWord>& words);

double IntersectionOverUnion(const BoxedWord& a, const BoxedWord& b);

// Pairs each extracted word with the run of recognised words whose texts, joined, equal it
// (touching CJK words come out of a PDF as one word). The recognised boxes are scaled by
// `pointsPerPixel` and united. Nothing when the texts do not line up.
std::optional<std::vector<std::pair<BoxedWord, BoxedWord>>> PairWords(
    const std::vector<BoxedWord>& extracted, const std::vector<BoxedWord>& recognised,
    double pointsPerPixel);

// How well a searchable PDF's text layer matches the words Tesseract reads in its image.
struct TextLayerFigures {
  // The share of recognised words that `pdftotext -bbox` gives back, paired in reading order by
  // their text, with a box that spans the word's ink across (the horizontal extents overlap with
  // an intersection over union of at least 0.7) and whose vertical centre lies within the ink's
  // rows.
  double placed = 0;
  // The share of recognised words that plain `pdftotext` gives, in order, as words of their own
  // (with `byCharacter`, for scripts without spaces: the share of their characters, in order).
  double order = 0;
};
TextLayerFigures MeasureTextLayer(const std::string& pdf, const std::vector<BoxedWord>& recognised,
                                  double pointsPerPixel, bool byCharacter);

// The share of red pixels (red channel high, the others low) in a 72 dpi rendering of page 1.
double RedShareOfRendering(const std::string& pdf, const ScopedTempDir& dir);

// Points XDG_DATA_HOME into `dir` and deploys the OCR helper there; returns its path.
std::string DeployOcrHelperInto(const ScopedTempDir& dir);

// Skips the calling test unless every program is installed.
#define PAGEFOLD_REQUIRE_PROGRAMS(...)                \
  for (const char* program : {__VA_ARGS__}) {         \
    if (!::pagefold::testing::HaveProgram(program)) { \
      GTEST_SKIP() << program << " is not installed"; \
    }                                                 \
  }

}  // namespace pagefold::testing
