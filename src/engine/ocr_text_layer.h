#pragma once

#include <pugixml.hpp>

#include "pdf/pdf_library.h"

namespace pagefold {

// Writes the words of a layout document over the open page: invisible (text rendering mode 3)
// so that the page can be searched and copied, or in red with `red` for proofing. The frame's
// pixels span `unitsPerPixel` page units each, and its top edge lies at `frameTop` units above
// the page's lower edge. The words of one text region share a baseline at the bottom of the
// region's box and a font size from its height. Raises "pdf字体加载失败!" + font name when the
// library has no such font, "PDF文字层写入失败!" + the library's reason when a drawing call
// fails, and the layout reader's errors for malformed attributes.
void PlaceOcrTextLayer(const PdfEntryPoints& pdf, PdfHandle* p, const pugi::xml_document& document,
                       int language, bool red, double unitsPerPixel, double frameTop);

}  // namespace pagefold
