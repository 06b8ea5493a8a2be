#pragma once

#include <memory>
#include <string>

#include "pdflib.h"

namespace pagefold::testing {

// pdflib.so opened with dlopen and its entry points looked up by name, as the program does.
struct PdfLibrary {
  decltype(&PDF_new) New;
  decltype(&PDF_delete) Delete;
  decltype(&PDF_set_parameter) SetParameter;
  decltype(&PDF_set_info) SetInfo;
  decltype(&PDF_set_value) SetValue;
  decltype(&PDF_begin_document) BeginDocument;
  decltype(&PDF_end_document) EndDocument;
  decltype(&PDF_begin_page_ext) BeginPage;
  decltype(&PDF_end_page_ext) EndPage;
  decltype(&PDF_load_image) LoadImage;
  decltype(&PDF_fit_image) FitImage;
  decltype(&PDF_close_image) CloseImage;
  decltype(&PDF_findfont) FindFont;
  decltype(&PDF_setfont) SetFont;
  decltype(&PDF_setcolor) SetColor;
  decltype(&PDF_set_text_pos) SetTextPos;
  decltype(&PDF_show) Show;
  decltype(&PDF_stringwidth) StringWidth;
  decltype(&PDF_get_errmsg) ErrorMessage;
};

// Loaded once per test program; throws when the library or an entry point is missing.
const PdfLibrary& Pdf();

struct PdfDeleter {
  void operator()(PDF* p) const { Pdf().Delete(p); }
};
using UniquePdf = std::unique_ptr<PDF, PdfDeleter>;

// A handle with errorpolicy "return", reproducible output and the document begun at path.
UniquePdf BeginDocument(const std::string& path);

}  // namespace pagefold::testing
