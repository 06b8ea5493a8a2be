#include "cid_font.h"

#include <algorithm>
#include <vector>

#include "flate.h"
#include "pdf_syntax.h"
#include "util/path_text.h"

namespace pagefold::pdflib {
namespace {

constexpr CjkFontFace kChinese{"STSong-Light", "GB1", 5, "UniGB-UTF16-H"};
constexpr CjkFontFace kKorean{"HYSMyeongJo-Medium", "Korea1", 1, "UniKS-UTF16-H"};

// Advance widths of U+0020..U+007E, which the predefined UTF-16 CMaps of both collections map
// to the proportional Latin CIDs 1..95. They are the widths of the Latin glyphs of the CJK serif
// face that readers on Debian substitute (Noto Serif CJK), so that drawn glyphs and declared
// widths agree and text extraction neither joins nor splits words.
constexpr int kLatinWidths[95] = {
    256, 308, 376, 574, 550, 923, 779, 196, 364, 364, 478, 580, 327, 346, 327, 352, 557, 471,  558,
    557, 555, 558, 558, 549, 558, 562, 327, 327, 580, 580, 580, 432, 912, 718, 670, 691, 770,  652,
    629, 741, 853, 405, 402, 731, 625, 975, 796, 767, 641, 767, 715, 567, 659, 797, 714, 1053, 700,
    687, 605, 344, 352, 344, 580, 563, 435, 557, 638, 538, 629, 546, 388, 566, 663, 332, 311,  607,
    334, 974, 661, 596, 638, 607, 462, 473, 367, 653, 548, 838, 564, 552, 498, 374, 316, 374,  580,
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return AsciiLower(a) == AsciiLower(b);
}

// A 16-bit code as four upper-case hexadecimal digits.
std::string Hex4(std::uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) {
    out[i] = kHex[value & 0x0F];
  }
  return out;
}

// The code of a character in a UTF-16 CMap: one code unit, or a surrogate pair as one 4-byte code.
std::string CodeHex(char32_t c) {
  if (c < 0x10000) {
    return Hex4(c);
  }
  const char32_t offset = c - 0x10000;
  return Hex4(0xD800 + (offset >> 10)) + Hex4(0xDC00 + (offset & 0x3FF));
}

// bfrange and bfchar blocks hold at most 100 entries each (ISO 32000-1 9.10.3).
void AppendBlocks(std::string& out, const std::vector<std::string>& entries, const char* kind) {
  for (std::size_t start = 0; start < entries.size(); start += 100) {
    const std::size_t count = std::min<std::size_t>(100, entries.size() - start);
    out += std::to_string(count) + " begin" + kind + "\n";
    for (std::size_t i = start; i < start + count; ++i) {
      out += entries[i];
    }
    out += std::string("end") + kind + "\n";
  }
}

std::string LatinWidthArray() {
  std::string out = "[1[";
  for (const int width : kLatinWidths) {
    out += std::to_string(width) + " ";
  }
  out.back() = ']';
  return out + "]";
}

}  // namespace

const CjkFontFace& ChooseFontFace(std::string_view requestedName) {
  if (EqualsIgnoringCase(requestedName, "Batang") || requestedName == "\xEB\xB0\x94\xED\x83\x95") {
    return kKorean;
  }
  return kChinese;
}

int CharacterWidth(char32_t c) {
  // Control characters fall into the CMaps' notdef range, which shows CID 1, the space.
  if (c < 0x20) {
    return kLatinWidths[0];
  }
  return c < 0x7F ? kLatinWidths[c - 0x20] : 1000;
}

CidFont::CidFont(const CjkFontFace& face, PdfWriter& writer)
    : face_(&face), type0Object_(writer.Reserve()) {}

void CidFont::NoteUsed(std::u32string_view text) {
  used_.insert(text.begin(), text.end());
}

std::string CidFont::ToUnicodeCMap() const {
  // Codes are UTF-16 already, so every code maps to itself. Runs of consecutive BMP characters
  // that share their high byte become one bfrange (source codes of a range may differ only in
  // the last byte); characters beyond the BMP become bfchar entries.
  std::vector<std::string> ranges;
  std::vector<std::string> chars;
  for (auto it = used_.begin(); it != used_.end();) {
    const char32_t first = *it;
    if (first >= 0x10000) {
      chars.push_back("<" + CodeHex(first) + "> <" + CodeHex(first) + ">\n");
      ++it;
      continue;
    }
    char32_t last = first;
    ++it;
    while (it != used_.end() && *it == last + 1 && (*it >> 8) == (first >> 8)) {
      last = *it++;
    }
    ranges.push_back("<" + Hex4(first) + "> <" + Hex4(last) + "> <" + Hex4(first) + ">\n");
  }
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "3 begincodespacerange\n<0000> <D7FF>\n<D800DC00> <DBFFDFFF>\n<E000> <FFFF>\n"
      "endcodespacerange\n";
  AppendBlocks(cmap, ranges, "bfrange");
  AppendBlocks(cmap, chars, "bfchar");
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

void CidFont::Write(PdfWriter& writer) const {
  const std::uint32_t toUnicode = writer.Reserve();
  const std::uint32_t descriptor = writer.Reserve();
  const std::uint32_t descendant = writer.Reserve();
  const std::string baseFont = PdfName(face_->baseFont);
  writer.WriteStream(toUnicode, "/Filter/FlateDecode", Deflate(ToUnicodeCMap()));
  // Flags 4 = symbolic (ISO 32000-1 table 123): the glyphs lie outside the Latin standard set.
  // The metrics describe a typical CJK em square; readers substitute a font of the collection.
  writer.WriteObject(descriptor, "<</Type/FontDescriptor/FontName" + baseFont +
                                     "/Flags 4/FontBBox[0 -120 1000 880]/ItalicAngle 0"
                                     "/Ascent 880/Descent -120/CapHeight 700/StemV 80>>");
  writer.WriteObject(
      descendant, "<</Type/Font/Subtype/CIDFontType0/BaseFont" + baseFont +
                      "/CIDSystemInfo<</Registry(Adobe)/Ordering(" + std::string(face_->ordering) +
                      ")/Supplement " + std::to_string(face_->supplement) + ">>/FontDescriptor " +
                      std::to_string(descriptor) + " 0 R/DW 1000/W" + LatinWidthArray() + ">>");
  writer.WriteObject(type0Object_, "<</Type/Font/Subtype/Type0/BaseFont" + baseFont + "/Encoding" +
                                       PdfName(face_->encoding) + "/DescendantFonts[" +
                                       std::to_string(descendant) + " 0 R]/ToUnicode " +
                                       std::to_string(toUnicode) + " 0 R>>");
}

}  // namespace pagefold::pdflib
