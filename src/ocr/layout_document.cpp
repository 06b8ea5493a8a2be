#include "ocr/layout_document.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "util/error.h"
#include "util/path_text.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration;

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

bool NameMatches(const pugi::xml_node& node, std::string_view lowerName) {
  return node.type() == pugi::node_element && AsciiLower(Trim(node.name())) == lowerName;
}

}  // namespace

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
  return !wordText.empty() && wordText.front() < 0x00FF;
}

void WriteLayoutDocument(pugi::xml_document& document, int width, int height,
                         std::span<const LayoutWord> words, std::u16string_view wholeText) {
  document.reset();
  const std::string fresh = NewLayoutDocumentText("utf-8", "1.0", "Data");
  document.load_string(fresh.c_str(), kParseOptions);
  pugi::xml_node root = document.document_element();

  pugi::xml_node scale = root.append_child("Bl_bz");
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
    element.append_attribute("Text") = word.text.c_str();
  }
  area.append_attribute("Text") = Utf16ToUtf8(wholeText).c_str();
}

void LoadLayoutDocument(pugi::xml_document& document, const std::string& path) {
  const pugi::xml_parse_result result = document.load_file(path.c_str(), kParseOptions);
  if (result.status == pugi::status_no_document_element) {
    document.reset();
    return;
  }
  if (!result) {
    throw Error(std::string(result.description()) + " (" + std::to_string(result.offset) + ") " +
                path);
  }
}

bool LayoutDocumentEmpty(const pugi::xml_document& document) {
  return !document.document_element();
}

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
  const std::string text = element.attribute(name).value();
  int value = 0;
  if (!ParseWhole(Trim(text), value)) {
    throw Error("'" + text + "' is not a valid integer value");
  }
  return value;
}

double ScaleFactorOf(const pugi::xml_node& scaleElement) {
  const pugi::xml_node content = scaleElement.first_child();
  const bool singleText =
      content && !content.next_sibling() &&
      (content.type() == pugi::node_pcdata || content.type() == pugi::node_cdata);
  const std::string text = singleText ? content.value() : scaleElement.child_value();
  double value = 0;
  // A factor that is not a positive finite number would put the text off the page.
  if (!singleText || !ParseWhole(Trim(text), value) || !std::isfinite(value) || value <= 0) {
    throw Error("'" + text + "' is not a valid floating point value");
  }
  return value;
}

}  // namespace pagefold
