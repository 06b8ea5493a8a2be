#pragma once

#include <pugixml.hpp>

#include "pdf/pdf_library.h"

namespace pagefold {

// Writes the words of a layout document over the open page: invisible (text rendering mode 3)
// so that the page can be searched and copied, or in red with `red` for proofing. The frame's
// pixels span `unitsPerPixel` page units each, and its top edge lies at `frameTop` units above
// the page's lower edge. The words of one text region share a font size from the height of the
// region's box, or from their "LineHeight" where that box is much taller, and the regions of one
// "ParagraphId" share the median of those sizes. Each word stands on its "Baseline" (else on the
// bottom of the region's box) and is stretched across (horizontal scaling) so that its advance
// spans its box from "Left" to "Right". Words of scripts written with spaces are separated by a
// space that fills the gap to the next word, so that readers extract them as words of their own;
// touching Chinese and Japanese words are stretched up to the next one and joined. Raises
// "pdf字体加载失败!" + font name when the library has no such font, "PDF文字层写入失败!" + the
// library's reason when a drawing call fails, and the layout reader's errors for malformed
// attributes.
void PlaceOcrTextLayer(const PdfEntryPoints& pdf, PdfHandle* p, const pugi::xml_document& document,
                       int language, bool red, double unitsPerPixel, double frameTop);

}  // namespace pagefold
