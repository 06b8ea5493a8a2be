#include "engine/ocr_text_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "ocr/layout_document.h"
#include "ocr/ocr_languages.h"
#include "util/error.h"
#include "util/message_pump.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr double kSmallestFontSize = 3;
constexpr double kLargestFontSize = 200;

constexpr const char* kDrawFailure = "PDF文字层写入失败!";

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
  PumpMessages();
  for (const pugi::xml_node& word : area.children()) {
    PumpMessages();
    if (word.type() != pugi::node_element) {
      continue;
    }
    const int region = IntegerAttribute(word, "RegionId");
    const LayoutRegionExtent& extent = extents.at(region);
    const double lineHeight = static_cast<double>(extent.Height()) * scale;
    if (red) {
      PdfCheck(pdf, p, pdf.PDF_setcolor(p, "fill", "rgb", 1, 0, 0, 0), kDrawFailure);
    }
    PdfCheck(pdf, p,
             pdf.PDF_setfont(p, font, std::clamp(lineHeight, kSmallestFontSize, kLargestFontSize)),
             kDrawFailure);
    const double x =
        std::trunc(static_cast<double>(areaLeft + std::int64_t{IntegerAttribute(word, "Left")}) *
                   scale) -
        1;
    const double y =
        frameTop - std::trunc((static_cast<double>(areaTop) + extent.top) * scale) - lineHeight + 1;
    PdfCheck(pdf, p, pdf.PDF_set_text_pos(p, x, y), kDrawFailure);
    // The text goes to the library as the UTF-8 it was recognised in, so every script survives.
    // Drawn Latin words can be wider than in the image and touch their neighbours; a space after
    // them keeps the words apart when the text is extracted.
    std::string text = word.attribute("Text").value();
    if (SpaceFollows(word, region)) {
      text += ' ';
    }
    PdfCheck(pdf, p, pdf.PDF_show(p, Utf8WithBom(text).c_str()), kDrawFailure);
  }
  PumpMessages();
}

}  // namespace pagefold
