#pragma once

#include <string>

namespace pagefold {

// Whether the file is a PDF that was written to its end: it starts with "%PDF-", its last line is
// "%%EOF" after a "startxref" offset, and at that offset stands a cross-reference table followed
// by its trailer, or a cross-reference stream, giving /Root and /Size (ISO 32000-1, 7.5.4, 7.5.5
// and 7.5.8). The objects themselves are not read: this tells a finished document from one cut
// short, not a sound document from a damaged one. False when the file cannot be read.
bool PdfIsComplete(const std::string& path);

}  // namespace pagefold
