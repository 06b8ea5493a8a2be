/*
 * Builds, writes and reads the XML layout documents that carry recognised words and their
 * positions. WriteLayoutDocument starts from the text of NewLayoutDocumentText and fills a Data
 * root with a Bl_bz scale element and an Area of Word elements. Loading reads a file's raw bytes,
 * and when its declaration names an encoding pugixml does not handle, converts the bytes to UTF-8
 * with iconv before parsing. A failed parse leaves the document reset and raises an Error. The
 * readers (FindLayoutElement, IntegerAttribute, RegionExtentsOf, ScaleFactorOf) raise on malformed
 * values instead of guessing.
 */
#include "ocr/layout_document.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "util/error.h"
#include "util/path_text.h"
#include "util/utf.h"

namespace pagefold {
namespace {

// Keeps the XML declaration as a node when parsing, so a loaded or freshly built document still
// holds its version and encoding.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration;

// Succeeds only when the whole text is one number: "12x" fails because from_chars stops before the
// end, and empty text fails. Callers trim blanks first.
template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [rest, status] = std::from_chars(text.data(), end, value);
  return status == std::errc() && rest == end && !text.empty();
}

void SetRectangle(pugi::xml_node element, int left, int top, int width, int height) {
  element.append_attribute("Left") = left;
  element.append_attribute("Top") = top;
  element.append_attribute("Width") = width;
  element.append_attribute("Height") = height;
}

// Compares the trimmed name in lower case, so callers must pass `lowerName` already lowered. Nodes
// that are not elements never match.
bool NameMatches(const pugi::xml_node& node, std::string_view lowerName) {
  return node.type() == pugi::node_element && AsciiLower(Trim(node.name())) == lowerName;
}

// Declaring `pointer` as iconv_t lets unique_ptr hold the handle itself, so the converter is
// closed on every exit, including the throws of ConvertToUtf8.
struct IconvCloser {
  using pointer = iconv_t;
  void operator()(iconv_t converter) const { iconv_close(converter); }
};
using UniqueIconv = std::unique_ptr<void, IconvCloser>;

// The layout reader's messages: the cause, the reader's detail, then the file.
Error LayoutFileError(const std::string& cause, const std::string& detail,
                      const std::string& path) {
  return Error(cause + detail + "\r\n" + path);
}

// Reads the file unchanged, without newline translation, because the encoding is worked out from
// the bytes themselves.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw Error("文件打开失败!" + path + " " + std::system_category().message(errno));
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The encoding named by the XML declaration at the start of a file whose bytes are ASCII
// compatible (no byte-order mark, no UTF-16 or UTF-32 pattern); empty when none is named.
std::string DeclaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) {
    return {};
  }
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) {
    return {};
  }
  at = declaration.find_first_not_of(" \t\r\n", at + std::strlen("encoding"));
  if (at == std::string_view::npos || declaration[at] != '=') {
    return {};
  }
  at = declaration.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) {
    return {};
  }
  const std::size_t end = declaration.find(declaration[at], at + 1);
  return end == std::string_view::npos ? std::string()
                                       : std::string(declaration.substr(at + 1, end - at - 1));
}

// pugixml reads the Unicode forms itself, told by their marks or patterns; an ASCII-compatible
// file that names one of them is UTF-8.
bool ParserReads(const std::string& lowerEncoding) {
  // An empty name leaves detection to pugixml. A name such as "utf-8" or "ucs-2" also means no
  // conversion.
  return lowerEncoding.empty() || lowerEncoding.starts_with("utf") ||
         lowerEncoding.starts_with("ucs");
}

// The name iconv is given: GB18030 covers the files that declare GB2312 or GBK.
std::string IconvNameOf(const std::string& encoding) {
  const std::string lower = AsciiLower(encoding);
  if (lower == "gb2312" || lower == "gbk" || lower == "gb18030" || lower == "cp936" ||
      lower == "x-gbk") {
    return "GB18030";
  }
  return encoding;
}

std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding,
                          const std::string& path) {
  const iconv_t opened = iconv_open("UTF-8", IconvNameOf(encoding).c_str());
  if (opened == reinterpret_cast<iconv_t>(-1)) {
    throw LayoutFileError("版面文件编码不支持!",
                          encoding + " " + std::system_category().message(errno), path);
  }
  const UniqueIconv converter(opened);
  // Starts at twice the input size plus 16 bytes. On E2BIG the buffer doubles and the loop
  // resumes, because iconv has already advanced `input` and `inputLeft` past what it converted.
  std::string converted(bytes.size() * 2 + 16, '\0');
  std::size_t used = 0;
  // iconv's interface takes a non-const input pointer; it does not write through it.
  char* input = const_cast<char*>(bytes.data());
  std::size_t inputLeft = bytes.size();
  bool flushing = false;
  for (;;) {
    // The output pointer is rebuilt from `used` on each pass, since a resize may have moved the
    // buffer.
    char* output = converted.data() + used;
    std::size_t outputLeft = converted.size() - used;
    // A last call without input ends a stateful encoding's shift sequence.
    const std::size_t status =
        flushing ? iconv(converter.get(), nullptr, nullptr, &output, &outputLeft)
                 : iconv(converter.get(), &input, &inputLeft, &output, &outputLeft);
    // Saved at once, before later calls can change errno.
    const int reason = errno;
    used = static_cast<std::size_t>(output - converted.data());
    // A successful input pass switches to the flush pass, and a successful flush ends the loop.
    if (status != static_cast<std::size_t>(-1)) {
      if (flushing) {
        break;
      }
      flushing = true;
    } else if (reason == E2BIG) {
      converted.resize(converted.size() * 2);
    } else {
      throw LayoutFileError("版面文件编码转换失败!",
                            encoding + " " + std::system_category().message(reason) + " (" +
                                std::to_string(bytes.size() - inputLeft) + ")",
                            path);
    }
  }
  // Cuts the buffer down to the bytes actually written.
  converted.resize(used);
  return converted;
}

// Loads the bytes of the layout file at `path`, as LoadLayoutDocument describes.
void LoadLayoutBytes(pugi::xml_document& document, std::string bytes, const std::string& path) {
  pugi::xml_encoding encoding = pugi::encoding_auto;
  const std::string declared = DeclaredEncoding(bytes);
  if (!ParserReads(AsciiLower(declared))) {
    // The converted bytes are passed as UTF-8 explicitly rather than left to detection, because
    // their declaration still names the old encoding.
    bytes = ConvertToUtf8(bytes, declared, path);
    encoding = pugi::encoding_utf8;
  }
  const pugi::xml_parse_result result =
      document.load_buffer(bytes.data(), bytes.size(), kParseOptions, encoding);
  // A file without any element is no layout either: nothing would tell an empty page from a
  // recognition that wrote nothing.
  if (!result) {
    // Resetting means a failed parse leaves an empty document, never a partial one.
    document.reset();
    throw LayoutFileError(
        "版面文件解析失败!",
        std::string(result.description()) + " (" + std::to_string(result.offset) + ")", path);
  }
}

// Nothing but blanks, after a UTF-8 byte-order mark if there is one.
bool BlankText(std::string_view bytes) {
  // A file holding only a UTF-8 mark and "\r\n" counts as blank.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
  }
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

// Writes the declaration followed by an empty root element, without indentation or line breaks.
std::string NewLayoutDocumentText(std::string_view encoding, std::string_view version,
                                  std::string_view rootName) {
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = std::string(version).c_str();
  declaration.append_attribute("encoding") = std::string(encoding).c_str();
  document.append_child(std::string(rootName).c_str());
  std::ostringstream text;
  document.save(text, "", pugi::format_raw);
  return text.str();
}

// A line break goes before each word whose region differs from the previous word's, the first word
// included. For words "Hello" and "world" in region 1 and "你好" in region 2, the result is
// "\r\nHello world\r\n你好". A first word in region 0 that begins with a Latin character gets a
// leading space.
std::u16string WholeTextOf(std::span<const LayoutWord> words) {
  std::u16string text;
  int previousRegion = 0;
  for (const LayoutWord& word : words) {
    const std::u16string wordText = Utf8ToUtf16(word.text);
    if (word.regionId != previousRegion) {
      text += u"\r\n";
    } else if (SpacedBefore(wordText)) {
      text += u' ';
    }
    text += wordText;
    previousRegion = word.regionId;
  }
  return text;
}

bool SpacedBefore(std::u16string_view wordText) {
  // A word starting with a character below U+00FF is separated by a space. A CJK word is joined
  // directly to the word before it.
  return !wordText.empty() && wordText.front() < 0x00FF;
}

void WriteLayoutDocument(pugi::xml_document& document, int width, int height,
                         std::span<const LayoutWord> words, std::u16string_view wholeText) {
  document.reset();
  // The document is rebuilt from text, so it always gets the same declaration and a Data root.
  const std::string fresh = NewLayoutDocumentText("utf-8", "1.0", "Data");
  document.load_string(fresh.c_str(), kParseOptions);
  pugi::xml_node root = document.document_element();

  pugi::xml_node scale = root.append_child("Bl_bz");
  // ScaleFactorOf reads this text back as the factor, so a written layout has a factor of 1.
  scale.text() = "1";
  SetRectangle(scale, 0, 0, width, height);

  pugi::xml_node area = root.append_child("Area");
  SetRectangle(area, 0, 0, width, height);
  for (const LayoutWord& word : words) {
    pugi::xml_node element = area.append_child("Word");
    element.append_attribute("LineId") = word.lineId;
    element.append_attribute("RegionId") = word.regionId;
    element.append_attribute("Left") = word.left;
    element.append_attribute("Top") = word.top;
    element.append_attribute("Right") = word.right;
    element.append_attribute("Bottom") = word.bottom;
    // The optional attributes are written only when the word has them, so readers cannot rely on
    // their presence.
    if (word.baseline) {
      element.append_attribute("Baseline") = *word.baseline;
    }
    if (word.lineHeight) {
      element.append_attribute("LineHeight") = *word.lineHeight;
    }
    if (word.paragraphId) {
      element.append_attribute("ParagraphId") = *word.paragraphId;
    }
    if (word.blanks) {
      element.append_attribute("Blanks") = *word.blanks;
    }
    element.append_attribute("Text") = word.text.c_str();
  }
  area.append_attribute("Text") = Utf16ToUtf8(wholeText).c_str();
}

void LoadLayoutDocument(pugi::xml_document& document, const std::string& path) {
  // Unlike LoadReadyLayoutDocument, an empty or blank file is not accepted: it fails the parse and
  // raises.
  document.reset();
  LoadLayoutBytes(document, ReadFileBytes(path), path);
}

void LoadReadyLayoutDocument(pugi::xml_document& document, const std::string& path) {
  document.reset();
  std::string bytes = ReadFileBytes(path);
  // A blank ready file gives an empty document and no error, which LayoutDocumentEmpty then
  // reports.
  if (!BlankText(bytes)) {
    LoadLayoutBytes(document, std::move(bytes), path);
  }
}

bool LayoutDocumentEmpty(const pugi::xml_document& document) {
  return !document.document_element();
}

// Returns the first element below the root, in document order, whose trimmed name matches
// case-insensitively; the root itself is never matched. An empty document gives a null node
// because its root is null.
pugi::xml_node FindLayoutElement(const pugi::xml_document& document, std::string_view name) {
  const pugi::xml_node root = document.document_element();
  // Walks in document order without recursion, so that deeply nested files cannot exhaust the
  // stack.
  pugi::xml_node node = root.first_child();
  while (node) {
    if (NameMatches(node, name)) {
      return node;
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    // Climbs until an ancestor has a next sibling, or until it reaches the root, where the walk
    // ends.
    while (node != root && !node.next_sibling()) {
      node = node.parent();
    }
    if (node == root) {
      break;
    }
    node = node.next_sibling();
  }
  return {};
}

int IntegerAttribute(const pugi::xml_node& element, const char* name) {
  // A missing attribute gives empty text, which fails to parse and raises. " 12 " gives 12, while
  // "12.0" raises.
  const std::string text = element.attribute(name).value();
  int value = 0;
  if (!ParseWhole(Trim(text), value)) {
    throw Error("版面文件数值错误!'" + text + "' is not a valid integer value");
  }
  return value;
}

// Each element child must carry integer RegionId, Top and Bottom attributes, or the whole call
// raises. Words in region 3 with tops 10 and 40 and bottoms 30 and 60 give region 3 a top of 10
// and a bottom of 60.
std::map<int, LayoutRegionExtent> RegionExtentsOf(const pugi::xml_node& area) {
  std::map<int, LayoutRegionExtent> extents;
  for (const pugi::xml_node& word : area.children()) {
    if (word.type() != pugi::node_element) {
      continue;
    }
    const int region = IntegerAttribute(word, "RegionId");
    const int top = IntegerAttribute(word, "Top");
    const int bottom = IntegerAttribute(word, "Bottom");
    const auto [entry, first] = extents.try_emplace(region, LayoutRegionExtent{top, bottom});
    if (!first) {
      entry->second.top = std::min(entry->second.top, top);
      entry->second.bottom = std::max(entry->second.bottom, bottom);
    }
  }
  return extents;
}

double ScaleFactorOf(const pugi::xml_node& scaleElement) {
  const pugi::xml_node content = scaleElement.first_child();
  // The element must hold exactly one text or CDATA child. An empty element, or one with a nested
  // element, raises, with its concatenated text shown in the message.
  const bool singleText =
      content && !content.next_sibling() &&
      (content.type() == pugi::node_pcdata || content.type() == pugi::node_cdata);
  const std::string text = singleText ? content.value() : scaleElement.child_value();
  double value = 0;
  // A factor that is not a positive finite number would put the text off the page.
  if (!singleText || !ParseWhole(Trim(text), value) || !std::isfinite(value) || value <= 0) {
    throw Error("版面文件数值错误!'" + text + "' is not a valid floating point value");
  }
  return value;
}

}  // namespace pagefold
