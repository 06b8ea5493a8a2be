#include "cid_font.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

#include "flate.h"
#include "pdf_syntax.h"
#include "util/path_text.h"

namespace pagefold::pdflib {
namespace {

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

// Latin, Greek and Cyrillic characters beyond ASCII that the collections' UTF-16 CMaps map to
// glyphs narrower than an em: the CID and the advance of the same glyph of Noto Serif CJK (SC for
// GB1, KR for Korea1; the two agree). Without them readers that measure the substituted glyphs
// find gaps between the letters of a word and split it (MuPDF splits Russian into letters).
// Characters the CMaps leave unmapped show the notdef glyph, a full em wide like the default.
constexpr DeclaredWidth kChineseWidths[] = {
    {0x00A0, 1, 256},    {0x00A4, 167, 551},  {0x00A5, 22354, 550}, {0x00A8, 102, 435},
    {0x00A9, 7713, 821}, {0x00B0, 162, 342},  {0x00B7, 99, 327},    {0x00E0, 671, 557},
    {0x00E1, 669, 557},  {0x00E8, 675, 546},  {0x00E9, 673, 546},   {0x00EA, 693, 546},
    {0x00EC, 679, 332},  {0x00ED, 677, 332},  {0x00F2, 683, 596},   {0x00F3, 681, 596},
    {0x00F9, 687, 653},  {0x00FA, 685, 653},  {0x00FC, 692, 653},   {0x0101, 668, 557},
    {0x0113, 672, 546},  {0x011B, 674, 546},  {0x012B, 676, 332},   {0x0144, 696, 661},
    {0x0148, 697, 661},  {0x014D, 680, 596},  {0x016B, 684, 653},   {0x01CE, 670, 557},
    {0x01D0, 678, 332},  {0x01D2, 682, 596},  {0x01D4, 686, 653},   {0x01D6, 688, 653},
    {0x01D8, 689, 653},  {0x01DA, 690, 653},  {0x01DC, 691, 653},   {0x01F9, 698, 661},
    {0x0391, 525, 718},  {0x0392, 526, 670},  {0x0393, 527, 613},   {0x0394, 528, 688},
    {0x0395, 529, 652},  {0x0396, 530, 605},  {0x0397, 531, 853},   {0x0398, 532, 771},
    {0x0399, 533, 405},  {0x039A, 534, 731},  {0x039B, 535, 718},   {0x039C, 536, 975},
    {0x039D, 537, 796},  {0x039E, 538, 638},  {0x039F, 539, 767},   {0x03A0, 540, 838},
    {0x03A1, 541, 641},  {0x03A3, 542, 607},  {0x03A4, 543, 659},   {0x03A5, 544, 687},
    {0x03A6, 545, 792},  {0x03A7, 546, 700},  {0x03A8, 547, 824},   {0x03A9, 548, 770},
    {0x03B1, 549, 612},  {0x03B2, 550, 613},  {0x03B3, 551, 541},   {0x03B4, 552, 565},
    {0x03B5, 553, 498},  {0x03B6, 554, 455},  {0x03B7, 555, 599},   {0x03B8, 556, 553},
    {0x03B9, 557, 303},  {0x03BA, 558, 576},  {0x03BB, 559, 577},   {0x03BC, 560, 626},
    {0x03BD, 561, 542},  {0x03BE, 562, 477},  {0x03BF, 563, 570},   {0x03C0, 564, 651},
    {0x03C1, 565, 606},  {0x03C3, 566, 634},  {0x03C4, 567, 504},   {0x03C5, 568, 582},
    {0x03C6, 569, 769},  {0x03C7, 570, 541},  {0x03C8, 571, 780},   {0x03C9, 572, 808},
    {0x0401, 608, 652},  {0x0410, 602, 718},  {0x0411, 603, 660},   {0x0412, 604, 670},
    {0x0413, 605, 613},  {0x0414, 606, 761},  {0x0415, 607, 652},   {0x0416, 609, 1017},
    {0x0417, 610, 595},  {0x0418, 611, 863},  {0x0419, 612, 863},   {0x041A, 613, 729},
    {0x041B, 614, 760},  {0x041C, 615, 975},  {0x041D, 616, 853},   {0x041E, 617, 767},
    {0x041F, 618, 842},  {0x0420, 619, 641},  {0x0421, 620, 691},   {0x0422, 621, 659},
    {0x0423, 622, 704},  {0x0424, 623, 778},  {0x0425, 624, 700},   {0x0426, 625, 833},
    {0x0427, 626, 772},  {0x0428, 627, 1151}, {0x0429, 628, 1148},  {0x042A, 629, 747},
    {0x042B, 630, 994},  {0x042C, 631, 650},  {0x042D, 632, 670},   {0x042E, 633, 1074},
    {0x042F, 634, 710},  {0x0430, 635, 557},  {0x0431, 636, 596},   {0x0432, 637, 556},
    {0x0433, 638, 485},  {0x0434, 639, 630},  {0x0435, 640, 546},   {0x0436, 642, 830},
    {0x0437, 643, 469},  {0x0438, 644, 701},  {0x0439, 645, 701},   {0x043A, 646, 598},
    {0x043B, 647, 627},  {0x043C, 648, 799},  {0x043D, 649, 688},   {0x043E, 650, 596},
    {0x043F, 651, 677},  {0x0440, 652, 638},  {0x0441, 653, 538},   {0x0442, 654, 586},
    {0x0443, 655, 552},  {0x0444, 656, 797},  {0x0445, 657, 564},   {0x0446, 658, 680},
    {0x0447, 659, 600},  {0x0448, 660, 940},  {0x0449, 661, 950},   {0x044A, 662, 650},
    {0x044B, 663, 832},  {0x044C, 664, 535},  {0x044D, 665, 527},   {0x044E, 666, 856},
    {0x044F, 667, 579},  {0x0451, 641, 546},
};

constexpr DeclaredWidth kKoreanWidths[] = {
    {0x00A0, 1, 256},    {0x00A1, 208, 308},   {0x00A4, 214, 551},   {0x00A8, 107, 435},
    {0x00A9, 98, 821},   {0x00AA, 668, 371},   {0x00AB, 176, 540},   {0x00B0, 138, 342},
    {0x00B2, 843, 385},  {0x00B3, 844, 385},   {0x00B4, 199, 435},   {0x00B7, 104, 327},
    {0x00B8, 206, 435},  {0x00B9, 842, 385},   {0x00BA, 675, 397},   {0x00BB, 177, 540},
    {0x00BC, 751, 891},  {0x00BD, 748, 923},   {0x00BE, 752, 891},   {0x00BF, 209, 432},
    {0x00C6, 666, 982},  {0x00D0, 667, 770},   {0x00D8, 673, 767},   {0x00DE, 676, 657},
    {0x00DF, 768, 651},  {0x00E6, 757, 858},   {0x00F0, 759, 594},   {0x00F8, 766, 596},
    {0x00FE, 769, 631},  {0x0111, 758, 629},   {0x0152, 674, 1001},  {0x0153, 767, 954},
    {0x0391, 471, 718},  {0x0392, 472, 670},   {0x0393, 473, 613},   {0x0394, 474, 688},
    {0x0395, 475, 652},  {0x0396, 476, 605},   {0x0397, 477, 853},   {0x0398, 478, 771},
    {0x0399, 479, 405},  {0x039A, 480, 731},   {0x039B, 481, 718},   {0x039C, 482, 975},
    {0x039D, 483, 796},  {0x039E, 484, 638},   {0x039F, 485, 767},   {0x03A0, 486, 838},
    {0x03A1, 487, 641},  {0x03A3, 488, 607},   {0x03A4, 489, 659},   {0x03A5, 490, 687},
    {0x03A6, 491, 792},  {0x03A7, 492, 700},   {0x03A8, 493, 824},   {0x03A9, 494, 770},
    {0x03B1, 495, 612},  {0x03B2, 496, 613},   {0x03B3, 497, 541},   {0x03B4, 498, 565},
    {0x03B5, 499, 498},  {0x03B6, 500, 455},   {0x03B7, 501, 599},   {0x03B8, 502, 553},
    {0x03B9, 503, 303},  {0x03BA, 504, 576},   {0x03BB, 505, 577},   {0x03BC, 506, 626},
    {0x03BD, 507, 542},  {0x03BE, 508, 477},   {0x03BF, 509, 570},   {0x03C0, 510, 651},
    {0x03C1, 511, 606},  {0x03C3, 512, 634},   {0x03C4, 513, 504},   {0x03C5, 514, 582},
    {0x03C6, 515, 769},  {0x03C7, 516, 541},   {0x03C8, 517, 780},   {0x03C9, 518, 808},
    {0x0401, 1026, 652}, {0x0410, 1020, 718},  {0x0411, 1021, 660},  {0x0412, 1022, 670},
    {0x0413, 1023, 613}, {0x0414, 1024, 761},  {0x0415, 1025, 652},  {0x0416, 1027, 1017},
    {0x0417, 1028, 595}, {0x0418, 1029, 863},  {0x0419, 1030, 863},  {0x041A, 1031, 729},
    {0x041B, 1032, 760}, {0x041C, 1033, 975},  {0x041D, 1034, 853},  {0x041E, 1035, 767},
    {0x041F, 1036, 842}, {0x0420, 1037, 641},  {0x0421, 1038, 691},  {0x0422, 1039, 659},
    {0x0423, 1040, 704}, {0x0424, 1041, 778},  {0x0425, 1042, 700},  {0x0426, 1043, 833},
    {0x0427, 1044, 772}, {0x0428, 1045, 1151}, {0x0429, 1046, 1148}, {0x042A, 1047, 747},
    {0x042B, 1048, 994}, {0x042C, 1049, 650},  {0x042D, 1050, 670},  {0x042E, 1051, 1074},
    {0x042F, 1052, 710}, {0x0430, 1053, 557},  {0x0431, 1054, 596},  {0x0432, 1055, 556},
    {0x0433, 1056, 485}, {0x0434, 1057, 630},  {0x0435, 1058, 546},  {0x0436, 1060, 830},
    {0x0437, 1061, 469}, {0x0438, 1062, 701},  {0x0439, 1063, 701},  {0x043A, 1064, 598},
    {0x043B, 1065, 627}, {0x043C, 1066, 799},  {0x043D, 1067, 688},  {0x043E, 1068, 596},
    {0x043F, 1069, 677}, {0x0440, 1070, 638},  {0x0441, 1071, 538},  {0x0442, 1072, 586},
    {0x0443, 1073, 552}, {0x0444, 1074, 797},  {0x0445, 1075, 564},  {0x0446, 1076, 680},
    {0x0447, 1077, 600}, {0x0448, 1078, 940},  {0x0449, 1079, 950},  {0x044A, 1080, 650},
    {0x044B, 1081, 832}, {0x044C, 1082, 535},  {0x044D, 1083, 527},  {0x044E, 1084, 856},
    {0x044F, 1085, 579}, {0x0451, 1059, 546},
};

constexpr CjkFontFace kChinese{"STSong-Light", "GB1", 5, "UniGB-UTF16-H", kChineseWidths};
constexpr CjkFontFace kKorean{"HYSMyeongJo-Medium", "Korea1", 1, "UniKS-UTF16-H", kKoreanWidths};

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

// The W array: runs of consecutive CIDs, each as its first CID and the list of their widths.
// Beyond ASCII only the characters shown are listed, which keeps the array of a Latin or CJK
// page as short as it was.
std::string WidthArray(const CjkFontFace& face, const std::set<char32_t>& used) {
  std::map<std::uint16_t, int> widths;
  for (std::uint16_t cid = 1; cid <= std::size(kLatinWidths); ++cid) {
    widths[cid] = kLatinWidths[cid - 1];
  }
  for (const char32_t c : used) {
    const auto found = std::ranges::lower_bound(face.widths, c, {}, &DeclaredWidth::codePoint);
    if (found != face.widths.end() && found->codePoint == c) {
      widths.emplace(found->cid, found->width);
    }
  }
  std::string out = "[";
  int previous = -1;
  for (const auto& [cid, width] : widths) {
    if (cid != previous + 1) {
      out += (previous < 0 ? "" : "]") + std::to_string(cid) + "[";
    } else {
      out += " ";
    }
    out += std::to_string(width);
    previous = cid;
  }
  return out + "]]";
}

}  // namespace

const CjkFontFace& ChooseFontFace(std::string_view requestedName) {
  if (EqualsIgnoringCase(requestedName, "Batang") || requestedName == "\xEB\xB0\x94\xED\x83\x95") {
    return kKorean;
  }
  return kChinese;
}

int CharacterWidth(const CjkFontFace& face, char32_t c) {
  // Control characters fall into the CMaps' notdef range, which shows CID 1, the space.
  if (c < 0x20) {
    return kLatinWidths[0];
  }
  if (c < 0x7F) {
    return kLatinWidths[c - 0x20];
  }
  const auto found = std::ranges::lower_bound(face.widths, c, {}, &DeclaredWidth::codePoint);
  return found != face.widths.end() && found->codePoint == c ? found->width : 1000;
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
  writer.WriteObject(descendant, "<</Type/Font/Subtype/CIDFontType0/BaseFont" + baseFont +
                                     "/CIDSystemInfo<</Registry(Adobe)/Ordering(" +
                                     std::string(face_->ordering) + ")/Supplement " +
                                     std::to_string(face_->supplement) + ">>/FontDescriptor " +
                                     std::to_string(descriptor) + " 0 R/DW 1000/W" +
                                     WidthArray(*face_, used_) + ">>");
  writer.WriteObject(type0Object_, "<</Type/Font/Subtype/Type0/BaseFont" + baseFont + "/Encoding" +
                                       PdfName(face_->encoding) + "/DescendantFonts[" +
                                       std::to_string(descendant) + " 0 R]/ToUnicode " +
                                       std::to_string(toUnicode) + " 0 R>>");
}

}  // namespace pagefold::pdflib
