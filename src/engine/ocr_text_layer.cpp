#include "engine/ocr_text_layer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ocr/layout_document.h"
#include "ocr/ocr_languages.h"
#include "util/error.h"
#include "util/message_pump.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr double kSmallestFontSize = 3;
constexpr double kLargestFontSize = 200;

// The vertical extent of one text region in layout pixels.
struct RegionExtent {
  int top = INT_MAX;
  int bottom = 0;
  int Height() const { return bottom - top; }
};

// Walks the words from the first: lower regions are passed over, the walk stops at the first
// higher one, and the words of `region` met in between give the extent.
RegionExtent ExtentOfRegion(const pugi::xml_node& area, int region) {
  RegionExtent extent;
  for (const pugi::xml_node& word : area.children()) {
    if (word.type() != pugi::node_element) {
      continue;
    }
    const int wordRegion = IntegerAttribute(word, "RegionId");
    if (wordRegion > region) {
      break;
    }
    if (wordRegion == region) {
      extent.top = std::min(extent.top, IntegerAttribute(word, "Top"));
      extent.bottom = std::max(extent.bottom, IntegerAttribute(word, "Bottom"));
    }
  }
  return extent;
}

// The next word of the same region, when it is spaced from this one in the whole text.
bool SpaceFollows(const pugi::xml_node& word, int region) {
  for (pugi::xml_node next = word.next_sibling(); next; next = next.next_sibling()) {
    if (next.type() == pugi::node_element) {
      return IntegerAttribute(next, "RegionId") == region &&
             SpacedBefore(Utf8ToUtf16(next.attribute("Text").value()));
    }
  }
  return false;
}

}  // namespace

void PlaceOcrTextLayer(const PdfEntryPoints& pdf, PdfHandle* p, const pugi::xml_document& document,
                       int language, bool red, int resolution, int pageHeight) {
  double scale = 72.0 / resolution;  // points per layout pixel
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
    pdf.PDF_set_value(p, "textrendering", 3);
  }
  const char* fontName = language == kKoreanLanguage ? "Batang" : "宋体";
  const int font = pdf.PDF_findfont(p, Utf8WithBom(fontName).c_str(), "unicode", 0);
  if (font == -1) {
    throw Error(std::string("pdf字体加载失败!") + fontName);
  }

  int region = -1;
  RegionExtent extent{0, 0};
  for (const pugi::xml_node& word : area.children()) {
    PumpMessages();
    if (word.type() != pugi::node_element) {
      continue;
    }
    const int wordRegion = IntegerAttribute(word, "RegionId");
    if (wordRegion != region) {
      extent = ExtentOfRegion(area, wordRegion);
      PumpMessages();
    }
    region = wordRegion;
    const double lineHeight = extent.Height() * scale;
    if (red) {
      pdf.PDF_setcolor(p, "fill", "rgb", 1, 0, 0, 0);
    }
    pdf.PDF_setfont(p, font, std::clamp(lineHeight, kSmallestFontSize, kLargestFontSize));
    const double x = std::trunc((areaLeft + IntegerAttribute(word, "Left")) * scale) - 1;
    const double y = pageHeight - std::trunc((areaTop + extent.top) * scale) - lineHeight + 1;
    pdf.PDF_set_text_pos(p, x, y);
    // The text goes to the library as the UTF-8 it was recognised in, so every script survives.
    // Drawn Latin words can be wider than in the image and touch their neighbours; a space after
    // them keeps the words apart when the text is extracted.
    std::string text = word.attribute("Text").value();
    if (SpaceFollows(word, region)) {
      text += ' ';
    }
    pdf.PDF_show(p, Utf8WithBom(text).c_str());
  }
  PumpMessages();
}

}  // namespace pagefold
