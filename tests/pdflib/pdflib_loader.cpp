/*
 * Opens pdflib.so at the build-configured path once per test program and fills a table of function
 * pointers by symbol name. Pdf() builds the table on first use through a function-local static; if
 * loading throws, the static stays unset and the next call tries again. BeginDocument hands out
 * handles owned by UniquePdf, whose deleter calls back through the same table.
 */
#include "pdflib/pdflib_loader.h"

#include <dlfcn.h>

#include <stdexcept>

namespace pagefold::testing {
namespace {

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  // dlsym yields a void pointer, which is cast to the declared pointer type; a missing name throws
  // with that name, so every entry is non-null once Load returns.
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) {
    throw std::runtime_error(std::string("pdflib.so lacks ") + name);
  }
}

PdfLibrary Load() {
  // RTLD_NOW resolves the library's own undefined symbols at load time, so a missing dependency
  // fails here rather than in the middle of a test; RTLD_LOCAL keeps its symbols out of the global
  // namespace.
  void* library = dlopen(PAGEFOLD_PDFLIB_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw std::runtime_error(std::string("cannot load pdflib.so: ") + dlerror());
  }
  PdfLibrary pdf{};
  Resolve(library, "PDF_new", pdf.New);
  Resolve(library, "PDF_delete", pdf.Delete);
  Resolve(library, "PDF_set_parameter", pdf.SetParameter);
  Resolve(library, "PDF_set_info", pdf.SetInfo);
  Resolve(library, "PDF_set_value", pdf.SetValue);
  Resolve(library, "PDF_begin_document", pdf.BeginDocument);
  Resolve(library, "PDF_end_document", pdf.EndDocument);
  Resolve(library, "PDF_begin_page_ext", pdf.BeginPage);
  Resolve(library, "PDF_end_page_ext", pdf.EndPage);
  Resolve(library, "PDF_load_image", pdf.LoadImage);
  Resolve(library, "PDF_fit_image", pdf.FitImage);
  Resolve(library, "PDF_close_image", pdf.CloseImage);
  Resolve(library, "PDF_findfont", pdf.FindFont);
  Resolve(library, "PDF_setfont", pdf.SetFont);
  Resolve(library, "PDF_setcolor", pdf.SetColor);
  Resolve(library, "PDF_set_text_pos", pdf.SetTextPos);
  Resolve(library, "PDF_show", pdf.Show);
  Resolve(library, "PDF_stringwidth", pdf.StringWidth);
  Resolve(library, "PDF_get_errmsg", pdf.ErrorMessage);
  // The library stays loaded for the rest of the test program, as it does in the application.
  return pdf;
}

}  // namespace

const PdfLibrary& Pdf() {
  // C++ makes this initialisation happen once, even across threads, and repeats it on a later call
  // if Load threw.
  static const PdfLibrary library = Load();
  return library;
}

UniquePdf BeginDocument(const std::string& path) {
  // The handle is owned before any check, so when a setup call fails and the exception propagates,
  // PdfDeleter frees it; the || chain stops at the first call not returning 1.
  UniquePdf p(Pdf().New());
  if (!p || Pdf().SetParameter(p.get(), "errorpolicy", "return") != 1 ||
      Pdf().SetParameter(p.get(), "staticid", "true") != 1 ||
      Pdf().BeginDocument(p.get(), path.c_str(), 0, "") != 1) {
    throw std::runtime_error("cannot begin " + path);
  }
  return p;
}

}  // namespace pagefold::testing
