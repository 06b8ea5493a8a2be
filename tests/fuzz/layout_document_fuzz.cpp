// libFuzzer target for the layout document reader: the input is a layout file in any encoding;
// after it loads, its elements are read the way the text layer reads them.
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "ocr/layout_document.h"
#include "util/error.h"
#include "util/utf.h"

namespace {

void ReadLikeTheTextLayer(const pugi::xml_document& document) {
  if (const pugi::xml_node factor = pagefold::FindLayoutElement(document, "bl_bz")) {
    (void)pagefold::ScaleFactorOf(factor);
  }
  const pugi::xml_node area = pagefold::FindLayoutElement(document, "area");
  if (!area) {
    return;
  }
  (void)pagefold::IntegerAttribute(area, "Left");
  (void)pagefold::IntegerAttribute(area, "Top");
  const auto extents = pagefold::RegionExtentsOf(area);
  for (const pugi::xml_node& word : area.children()) {
    if (word.type() != pugi::node_element) {
      continue;
    }
    (void)extents.at(pagefold::IntegerAttribute(word, "RegionId")).Height();
    (void)pagefold::IntegerAttribute(word, "Left");
    (void)pagefold::SpacedBefore(pagefold::Utf8ToUtf16(word.attribute("Text").value()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = pagefold::fuzz::WriteInputFile("layout", "xml", data, size);
  if (path.empty()) {
    return 0;
  }
  // The reader's refusals are pagefold::Error; anything else escaping is a finding.
  try {
    pugi::xml_document document;
    pagefold::LoadLayoutDocument(document, path);
    (void)pagefold::LayoutDocumentEmpty(document);
    ReadLikeTheTextLayer(document);
  } catch (const pagefold::Error&) {
  }
  return 0;
}
