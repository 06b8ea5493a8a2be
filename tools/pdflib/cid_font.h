#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "pdf_writer.h"

namespace pagefold::pdflib {

// The advance width (thousandths of the font size) that a font declares for the CID to which its
// CMap maps a character.
struct DeclaredWidth {
  char32_t codePoint;
  std::uint16_t cid;
  std::uint16_t width;
};

// A CJK font that readers supply themselves (not embedded), addressed through one of Adobe's
// predefined UTF-16 CMaps (ISO 32000-1 9.7.5.2), so that text goes into the content stream as
// UTF-16BE code units.
struct CjkFontFace {
  std::string_view baseFont;
  std::string_view ordering;  // character collection of registry Adobe
  int supplement;
  std::string_view encoding;  // predefined CMap
  // Characters beyond ASCII with narrower glyphs than a full em, by code point.
  std::span<const DeclaredWidth> widths;
};

// "Batang" (in any case, or 바탕) gives the Korean face; every other name the Chinese one.
const CjkFontFace& ChooseFontFace(std::string_view requestedName);

// Advance width of a character in thousandths of the font size, as the face's W and DW entries
// declare it: proportional widths for ASCII and the face's Latin, Greek and Cyrillic letters and
// signs, a full em for everything else.
int CharacterWidth(const CjkFontFace& face, char32_t c);

// One font of a document. Its object number is known from the start so that pages can refer to
// it; the objects themselves are written at the end, when the ToUnicode map can list exactly
// the characters that were shown.
class CidFont {
 public:
  CidFont(const CjkFontFace& face, PdfWriter& writer);

  const CjkFontFace& Face() const { return *face_; }
  std::uint32_t ObjectNumber() const { return type0Object_; }

  // Remembers the characters for the ToUnicode map.
  void NoteUsed(std::u32string_view text);

  // Type0 font, descendant CIDFontType0, descriptor and ToUnicode CMap.
  void Write(PdfWriter& writer) const;

 private:
  std::string ToUnicodeCMap() const;

  const CjkFontFace* face_;
  std::uint32_t type0Object_;
  std::set<char32_t> used_;
};

}  // namespace pagefold::pdflib
