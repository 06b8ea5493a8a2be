#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// The layout document: the XML that carries one image's recognition result from the recogniser
// to the text layer. Its root "Data" holds "Bl_bz" (the scale factor as text, and the part of the
// image that was recognised) and "Area" (an offset, the image size, the whole text, and one
// "Word" per recognised word with its line, its text group, its box in pixels and its text).
namespace pagefold {

// One recognised word. Coordinates are pixels of the recognised image, origin top left.
struct LayoutWord {
  int lineId = 0;
  int regionId = 0;  // words of one region share a baseline in the text layer
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // The row of the line's baseline under the middle of the word, as the recogniser found it;
  // written as the attribute "Baseline".
  std::optional<int> baseline;
  // The height of the word's line from its ascenders to its descenders, as the recogniser
  // measured the line's text (loose boxes of single words do not change it); written as
  // "LineHeight".
  std::optional<int> lineHeight;
  // The paragraph of the word's line, numbered in reading order; written as "ParagraphId".
  std::optional<int> paragraphId;
  // The blanks that the recogniser's own text puts before the word within its line; written as
  // "Blanks".
  std::optional<int> blanks;
  std::string text;  // UTF-8
};

// The XML text of a fresh document with this declaration and an empty root element.
std::string NewLayoutDocumentText(std::string_view encoding, std::string_view version,
                                  std::string_view rootName);

// The text of all words in order: CR LF where the region changes (the region before the first
// word counts as 0), otherwise one space before a word whose first UTF-16 code unit is below
// U+00FF, so that Latin words are spaced and CJK words are joined.
std::u16string WholeTextOf(std::span<const LayoutWord> words);

// True when the whole text puts a space before this word within its region: its first UTF-16
// code unit is below U+00FF.
bool SpacedBefore(std::u16string_view wordText);

// Replaces the document's content with a layout of an image of width x height pixels at scale 1,
// holding `words` and `wholeText`.
void WriteLayoutDocument(pugi::xml_document& document, int width, int height,
                         std::span<const LayoutWord> words, std::u16string_view wholeText);

// Loads a layout file in the encoding it declares: the Unicode forms by their byte-order mark or
// pattern, GB2312 and GBK as GB18030, any other name as iconv knows it. A file that does not
// parse, an empty one included, raises "版面文件解析失败!" + the parser's reason + CR LF + path
// and leaves the document empty; an encoding iconv lacks raises "版面文件编码不支持!", bytes that
// are not in the declared encoding "版面文件编码转换失败!", each followed by the detail and path.
void LoadLayoutDocument(pugi::xml_document& document, const std::string& path);

// Loads a layout file that lies beside an image as its finished result. A file of nothing but
// blanks (spaces, tabs and line ends, after a UTF-8 byte-order mark if there is one) leaves the
// document empty, which places no text: people put one there to have a page go without text
// and without recognition. Any other file is loaded, or refused, as LoadLayoutDocument does.
void LoadReadyLayoutDocument(pugi::xml_document& document, const std::string& path);

// True when the document has no element at all.
bool LayoutDocumentEmpty(const pugi::xml_document& document);

// The first element below the document element whose name, trimmed and folded to lower case,
// equals `name` (given in lower case): depth-first in document order, each child compared before
// its own children; the document element itself is never compared.
pugi::xml_node FindLayoutElement(const pugi::xml_document& document, std::string_view name);

// The attribute of exactly this name as an integer; raises Error ("版面文件数值错误!" and the
// value) when it is missing or holds anything but an integer.
int IntegerAttribute(const pugi::xml_node& element, const char* name);

// The vertical extent of one text region in layout pixels.
struct LayoutRegionExtent {
  int top = 0;     // the smallest "Top" of its words
  int bottom = 0;  // the largest "Bottom"
  std::int64_t Height() const { return std::int64_t{bottom} - top; }
};

// The extent of every region among the "Word" children of an "Area" element, by "RegionId",
// from all words of the region wherever they stand in the list. Raises IntegerAttribute's error
// for a word without an integer "RegionId", "Top" or "Bottom".
std::map<int, LayoutRegionExtent> RegionExtentsOf(const pugi::xml_node& area);

// The scale factor held by a "Bl_bz" element: exactly one text child holding a number; raises
// Error ("版面文件数值错误!" and the content) otherwise.
double ScaleFactorOf(const pugi::xml_node& scaleElement);

}  // namespace pagefold
