#include "engine/ocr_text_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ocr/layout_document.h"
#include "ocr/ocr_languages.h"
#include "util/error.h"
#include "util/message_pump.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr double kSmallestFontSize = 3;
constexpr double kLargestFontSize = 200;
// Within the library's range; a box further from its text's natural width measures no word.
constexpr double kNarrowestScaling = 1;
constexpr double kWidestScaling = 1000;
// A space may fill a gap between columns: the library's widest.
constexpr double kWidestSpace = 10000;
// Words of scripts without spaces, where the recogniser did not say whether blanks separate
// them, reach the next word across a gap narrower than this share of the font size, so that
// readers join them; a wider gap is a gap in the text.
constexpr double kJoinedGap = 0.5;
// A line whose boxes reach further than this times the recogniser's line height has a loose box.
constexpr double kLooseExtent = 1.5;

constexpr const char* kDrawFailure = "PDF文字层写入失败!";

// Han and kana with their punctuation, strokes and full-width forms: scripts that put no spaces
// between words. Surrogates stand for characters beyond the BMP, nearly all of them Han.
bool WrittenWithoutSpaces(char16_t unit) {
  return (unit >= 0x2E80 && unit <= 0x30FF) || (unit >= 0x3190 && unit <= 0x31FF) ||
         (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
         (unit >= 0xD800 && unit <= 0xDFFF) || (unit >= 0xF900 && unit <= 0xFAFF) ||
         (unit >= 0xFE30 && unit <= 0xFE4F) || (unit >= 0xFF00 && unit <= 0xFFEF);
}

struct TextLayerWord {
  int region = 0;
  std::optional<int> paragraph;
  double textHeight = 0;  // page units: the height of its line's text
  double left = 0;        // page units
  std::optional<double> right;
  std::optional<int> blanks;
  std::string text;  // UTF-8
  std::u16string units;
};

// A space goes between neighbouring words of a line where the recogniser saw blanks; without
// that knowledge, where the whole text has one and between words of the scripts written with
// spaces (Latin, Cyrillic, Greek, Hangul, ...).
bool SpaceBetween(const TextLayerWord& before, const TextLayerWord& after) {
  if (before.units.empty() || after.units.empty()) {
    return false;
  }
  if (after.blanks) {
    return *after.blanks > 0;
  }
  return SpacedBefore(after.units) ||
         (!WrittenWithoutSpaces(before.units.back()) && !WrittenWithoutSpaces(after.units.front()));
}

double StringWidth(const PdfEntryPoints& pdf, PdfHandle* p, const std::string& text, int font,
                   double size) {
  const double width = pdf.PDF_stringwidth(p, Utf8WithBom(text).c_str(), 0, font, size);
  if (width < 0) {
    throw Error(kDrawFailure + PdfErrorMessage(pdf, p));
  }
  return width;
}

// The height of the text of a word's line in page units: its region's extent, unless a loose box
// (a Han character's may reach far above its line) makes that much taller than the recogniser's
// measure of the line.
double TextHeightOf(const pugi::xml_node& element, const LayoutRegionExtent& extent, double scale) {
  const double extentHeight = static_cast<double>(extent.Height()) * scale;
  if (element.attribute("LineHeight")) {
    const double measured = IntegerAttribute(element, "LineHeight") * scale;
    if (extentHeight > kLooseExtent * measured) {
      return measured;
    }
  }
  return extentHeight;
}

// One font size per paragraph, the median of its lines' text heights: readers build their text
// blocks from lines of one size and even spacing, and read a paragraph as one block only then.
std::map<int, double> ParagraphSizesOf(const std::vector<TextLayerWord>& words) {
  std::map<int, std::map<int, double>> linesOfParagraph;
  for (const TextLayerWord& word : words) {
    if (word.paragraph) {
      linesOfParagraph[*word.paragraph].emplace(word.region, word.textHeight);
    }
  }
  std::map<int, double> sizes;
  for (const auto& [paragraph, lines] : linesOfParagraph) {
    std::vector<double> heights;
    for (const auto& [line, height] : lines) {
      heights.push_back(height);
    }
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    sizes[paragraph] = heights[heights.size() / 2];
  }
  return sizes;
}

void SetScaling(const PdfEntryPoints& pdf, PdfHandle* p, double percent) {
  PdfCheck(pdf, p, pdf.PDF_set_value(p, "horizscaling", percent), kDrawFailure);
}

}  // namespace

void PlaceOcrTextLayer(const PdfEntryPoints& pdf, PdfHandle* p, const pugi::xml_document& document,
                       int language, bool red, double unitsPerPixel, double frameTop) {
  double scale = unitsPerPixel;  // page units per layout pixel
  PumpMessages();
  if (const pugi::xml_node factor = FindLayoutElement(document, "bl_bz")) {
    scale /= ScaleFactorOf(factor);
  }
  PumpMessages();
  const pugi::xml_node area = FindLayoutElement(document, "area");
  if (!area || !area.first_child()) {
    PumpMessages();
    return;
  }
  const int areaLeft = IntegerAttribute(area, "Left");
  const int areaTop = IntegerAttribute(area, "Top");

  if (!red) {
    PdfCheck(pdf, p, pdf.PDF_set_value(p, "textrendering", 3), kDrawFailure);
  }
  const char* fontName = language == kKoreanLanguage ? "Batang" : "宋体";
  const int font = pdf.PDF_findfont(p, Utf8WithBom(fontName).c_str(), "unicode", 0);
  if (font == -1) {
    throw Error(std::string("pdf字体加载失败!") + fontName);
  }

  const std::map<int, LayoutRegionExtent> extents = RegionExtentsOf(area);
  const auto across = [&](int pixel) {
    return static_cast<double>(areaLeft + std::int64_t{pixel}) * scale;
  };
  // Read ahead of drawing: a word's advance and the space after it depend on the next word.
  std::vector<pugi::xml_node> elements;
  std::vector<TextLayerWord> words;
  for (const pugi::xml_node& element : area.children()) {
    PumpMessages();
    if (element.type() != pugi::node_element) {
      continue;
    }
    TextLayerWord& word = words.emplace_back();
    word.region = IntegerAttribute(element, "RegionId");
    if (element.attribute("ParagraphId")) {
      word.paragraph = IntegerAttribute(element, "ParagraphId");
    }
    word.textHeight = TextHeightOf(element, extents.at(word.region), scale);
    word.left = across(IntegerAttribute(element, "Left"));
    if (element.attribute("Right")) {
      word.right = across(IntegerAttribute(element, "Right"));
    }
    if (element.attribute("Blanks")) {
      word.blanks = IntegerAttribute(element, "Blanks");
    }
    word.text = element.attribute("Text").value();
    word.units = Utf8ToUtf16(word.text);
    elements.push_back(element);
  }

  const std::map<int, double> paragraphSizes = ParagraphSizesOf(words);

  for (std::size_t i = 0; i < words.size(); ++i) {
    PumpMessages();
    const TextLayerWord& word = words[i];
    const LayoutRegionExtent& extent = extents.at(word.region);
    const double lineHeight = static_cast<double>(extent.Height()) * scale;
    const pugi::xml_node& element = elements[i];
    const double size =
        std::clamp(word.paragraph ? paragraphSizes.at(*word.paragraph) : word.textHeight,
                   kSmallestFontSize, kLargestFontSize);
    if (red) {
      PdfCheck(pdf, p, pdf.PDF_setcolor(p, "fill", "rgb", 1, 0, 0, 0), kDrawFailure);
    }
    PdfCheck(pdf, p, pdf.PDF_setfont(p, font, size), kDrawFailure);

    const double baseline =
        element.attribute("Baseline")
            ? frameTop -
                  (static_cast<double>(areaTop) + IntegerAttribute(element, "Baseline")) * scale
            : frameTop - std::trunc((static_cast<double>(areaTop) + extent.top) * scale) -
                  lineHeight + 1;

    const TextLayerWord* next =
        i + 1 < words.size() && words[i + 1].region == word.region ? &words[i + 1] : nullptr;
    const bool spaced = next != nullptr && SpaceBetween(word, *next);
    std::optional<double> advance;
    if (word.right && *word.right > word.left) {
      advance = *word.right - word.left;
    }
    // A word ends where the next begins when their boxes overlap (Tesseract's boxes of Hangul
    // syllables often do), so that readers keep them in order. Words that the recogniser joined
    // reach the next one across any gap (its boxes of Han characters are loose and the gaps
    // between them uneven); without its word, across a narrow gap in scripts without spaces.
    if (next != nullptr && next->left > word.left) {
      const double gap = advance ? next->left - word.left - *advance : 0;
      if (gap < 0 || (!spaced && (next->blanks || gap < kJoinedGap * size))) {
        advance = next->left - word.left;
      }
    }
    const double natural = StringWidth(pdf, p, word.text, font, size);
    const double scaling = advance && natural > 0 ? std::clamp(100 * *advance / natural,
                                                               kNarrowestScaling, kWidestScaling)
                                                  : 100;
    SetScaling(pdf, p, scaling);
    PdfCheck(pdf, p, pdf.PDF_set_text_pos(p, word.left, baseline), kDrawFailure);
    // The text goes to the library as the UTF-8 it was recognised in, so every script survives.
    PdfCheck(pdf, p, pdf.PDF_show(p, Utf8WithBom(word.text).c_str()), kDrawFailure);
    if (spaced) {
      // Shown from the word's end, stretched up to the next word.
      const double end = word.left + natural * scaling / 100;
      SetScaling(pdf, p,
                 std::clamp(100 * (next->left - end) / StringWidth(pdf, p, " ", font, size),
                            kNarrowestScaling, kWidestSpace));
      PdfCheck(pdf, p, pdf.PDF_show(p, Utf8WithBom(" ").c_str()), kDrawFailure);
    }
  }
  PumpMessages();
}

}  // namespace pagefold
