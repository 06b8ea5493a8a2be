/*
 * Handles text on the open page. It sets rendering mode, horizontal scaling, font, position and
 * colour, looks up fonts, measures strings and shows them. Text settings live in the open page's
 * TextState, so each setter except StringWidth needs an open page. Fonts are document-wide,
 * indexed by their place in fonts_, and shared by all pages. Show builds a self-contained text
 * object from that state, records the characters for the font's ToUnicode map and advances x.
 * Repeated calls therefore continue along the same line.
 */
#include <cmath>

#include "document.h"
#include "pdf_error.h"
#include "pdf_syntax.h"
#include "util/utf.h"

namespace pagefold::pdflib {
namespace {

// Far beyond any use, and small enough for every reader's number range.
constexpr double kMaxHorizontalScaling = 10000;

std::u32string CodePoints(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::u32string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    // Example: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate that
    // ends the text is kept as it is.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size()) {
      out += static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out += unit;
    }
  }
  return out;
}

// The codes of the text in a UTF-16 CMap are its UTF-16BE bytes.
std::string Utf16BigEndian(std::u32string_view text) {
  std::string out;
  const auto put = [&out](char32_t unit) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
  };
  for (const char32_t c : text) {
    if (c >= 0x10000) {
      // Example: U+1F600 is written as D83D DE00, and U+4E2D as the two bytes 4E 2D.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

// Thousandths of the font size.
double WidthOf(const CjkFontFace& face, std::u32string_view text) {
  double width = 0;
  for (const char32_t c : text) {
    width += CharacterWidth(face, c);
  }
  return width;
}

void CheckColourComponent(double value) {
  if (!std::isfinite(value) || value < 0 || value > 1) {
    throw PdfError("PDF_setcolor: colour values must lie between 0 and 1");
  }
}

}  // namespace

void Document::SetValue(std::string_view key, double value) {
  // The key is checked before the page, so an unknown key is reported even when no page is open.
  if (key != "textrendering" && key != "horizscaling") {
    throw PdfError("PDF_set_value: unknown key '" + std::string(key) + "'");
  }
  Page& page = OpenPage("PDF_set_value");
  if (key == "horizscaling") {
    if (!std::isfinite(value) || value <= 0 || value > kMaxHorizontalScaling) {
      throw PdfError("PDF_set_value: horizscaling must lie above 0 and at most 10000 percent");
    }
    page.Text().horizontalScaling = value;
    return;
  }
  // Modes 0 to 7 are the eight text rendering modes of the Tr operator.
  if (value != std::floor(value) || value < 0 || value > 7) {
    throw PdfError("PDF_set_value: textrendering must be a whole number from 0 to 7");
  }
  page.Text().renderingMode = static_cast<int>(value);
}

int Document::FindFont(std::string_view name, std::string_view encoding, int embed) {
  Writer("PDF_findfont");
  if (name.empty()) {
    throw PdfError("PDF_findfont: no font name given");
  }
  if (encoding != "unicode") {
    throw PdfError("PDF_findfont: the encoding '" + std::string(encoding) +
                   "' is not supported for font '" + std::string(name) + "'");
  }
  if (embed != 0) {
    throw PdfError("PDF_findfont: font '" + std::string(name) + "' cannot be embedded");
  }
  const CjkFontFace& face = ChooseFontFace(name);
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    // Faces are compared by address. Two names that ChooseFontFace maps to the same face, such as
    // "Batang" and "batang", get the same handle and share one font in the file.
    if (&fonts_[i]->Face() == &face) {
      return static_cast<int>(i);
    }
  }
  // The CidFont takes its object number from the writer now, so that pages can refer to it. Its
  // objects are written only when the document ends.
  fonts_.push_back(std::make_unique<CidFont>(face, *writer_));
  return static_cast<int>(fonts_.size() - 1);
}

void Document::SetFont(int font, double size) {
  Page& page = OpenPage("PDF_setfont");
  if (font < 0 || static_cast<std::size_t>(font) >= fonts_.size()) {
    throw PdfError("PDF_setfont: " + std::to_string(font) + " is not a valid font handle");
  }
  if (!std::isfinite(size) || size <= 0) {
    throw PdfError("PDF_setfont: the font size must be positive");
  }
  page.Text().font = font;
  page.Text().fontSize = size;
}

void Document::SetColor(std::string_view target, std::string_view space, double c1, double c2,
                        double c3, double c4) {
  Page& page = OpenPage("PDF_setcolor");
  const bool fill = target == "fill" || target == "fillstroke";
  const bool stroke = target == "stroke" || target == "fillstroke";
  if (!fill && !stroke) {
    throw PdfError("PDF_setcolor: unknown target '" + std::string(target) + "'");
  }
  std::string values;
  std::string fillOperator;
  if (space == "rgb") {
    values = PdfNumber(c1) + " " + PdfNumber(c2) + " " + PdfNumber(c3);
    fillOperator = "rg";
    for (const double c : {c1, c2, c3}) {
      CheckColourComponent(c);
    }
  } else if (space == "gray") {
    values = PdfNumber(c1);
    fillOperator = "g";
    CheckColourComponent(c1);
  } else if (space == "cmyk") {
    values = PdfNumber(c1) + " " + PdfNumber(c2) + " " + PdfNumber(c3) + " " + PdfNumber(c4);
    fillOperator = "k";
    for (const double c : {c1, c2, c3, c4}) {
      CheckColourComponent(c);
    }
  } else {
    throw PdfError("PDF_setcolor: unknown colour space '" + std::string(space) + "'");
  }
  // The stroking operator is the fill operator in upper case (ISO 32000-1 table 74).
  std::string strokeOperator = fillOperator;
  // Examples: rg becomes RG, g becomes G and k becomes K.
  strokeOperator[0] = static_cast<char>(strokeOperator[0] - 'a' + 'A');
  std::string operators;
  if (fill) {
    operators += values + " " + fillOperator + "\n";
  }
  if (stroke) {
    operators += values + " " + strokeOperator + "\n";
  }
  page.AddContent(operators);
}

void Document::SetTextPos(double x, double y) {
  Page& page = OpenPage("PDF_set_text_pos");
  if (!std::isfinite(x) || !std::isfinite(y)) {
    throw PdfError("PDF_set_text_pos: the position is not a number");
  }
  page.Text().x = x;
  page.Text().y = y;
}

double Document::StringWidth(std::string_view text, int font, double size) {
  // No open page or document is required. Fonts_ is cleared when a document ends, though, so
  // afterwards every handle is refused.
  if (font < 0 || static_cast<std::size_t>(font) >= fonts_.size()) {
    throw PdfError("PDF_stringwidth: " + std::to_string(font) + " is not a valid font handle");
  }
  if (!std::isfinite(size) || size <= 0) {
    throw PdfError("PDF_stringwidth: the font size must be positive");
  }
  // Example: two CJK characters, each a full em of 1000, at size 12 give 2000 / 1000 * 12 = 24.
  // Horizontal scaling is not applied, unlike the advance in Show.
  return WidthOf(fonts_[font]->Face(), CodePoints(text)) / 1000 * size;
}

void Document::Show(std::string_view text) {
  Page& page = OpenPage("PDF_show");
  TextState& state = page.Text();
  // A font value below 0 in the text state means no font is set; SetFont stores only handles that
  // it has checked against fonts_.
  if (state.font < 0) {
    throw PdfError("PDF_show: no font is set");
  }
  const std::u32string characters = CodePoints(text);
  // Empty text adds nothing to the page and leaves the position unchanged.
  if (characters.empty()) {
    return;
  }
  CidFont& font = *fonts_[state.font];
  // Each piece of text is its own text object with all of its state, so that the result does
  // not depend on what came before it in the content stream (the text state outlives ET).
  page.AddContent("BT " + page.UseFont(font.ObjectNumber()) + " " + PdfNumber(state.fontSize) +
                  " Tf " + std::to_string(state.renderingMode) + " Tr " +
                  PdfNumber(state.horizontalScaling) + " Tz " + PdfNumber(state.x) + " " +
                  PdfNumber(state.y) + " Td " + PdfHexString(Utf16BigEndian(characters)) +
                  " Tj ET\n");
  font.NoteUsed(characters);
  // The advance includes horizontal scaling, given in percent. Example: 2000 thousandths at size
  // 10 and 50 percent move x by 2000 / 1000 * 10 * 50 / 100 = 10.
  state.x +=
      WidthOf(font.Face(), characters) / 1000 * state.fontSize * state.horizontalScaling / 100;
}

}  // namespace pagefold::pdflib
