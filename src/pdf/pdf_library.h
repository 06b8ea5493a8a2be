#pragma once

#include <string>
#include <string_view>

// The PDF library (pdflib.so) is loaded at run time from its deployed path; this is its table of
// entry points and the helpers the conversion builds on.
namespace pagefold {

struct PdfHandle;  // the library's opaque document handle

struct PdfEntryPoints {
  PdfHandle* (*PDF_new)();
  void (*PDF_delete)(PdfHandle*);
  int (*PDF_set_parameter)(PdfHandle*, const char*, const char*);
  int (*PDF_set_info)(PdfHandle*, const char*, const char*);
  int (*PDF_set_value)(PdfHandle*, const char*, double);
  int (*PDF_begin_document)(PdfHandle*, const char*, int, const char*);
  int (*PDF_end_document)(PdfHandle*, const char*);
  int (*PDF_begin_page_ext)(PdfHandle*, double, double, const char*);
  int (*PDF_end_page_ext)(PdfHandle*, const char*);
  int (*PDF_load_image)(PdfHandle*, const char*, const char*, int, const char*);
  int (*PDF_fit_image)(PdfHandle*, int, double, double, const char*);
  int (*PDF_close_image)(PdfHandle*, int);
  int (*PDF_findfont)(PdfHandle*, const char*, const char*, int);
  int (*PDF_setfont)(PdfHandle*, int, double);
  int (*PDF_setcolor)(PdfHandle*, const char*, const char*, double, double, double, double);
  int (*PDF_set_text_pos)(PdfHandle*, double, double);
  int (*PDF_show)(PdfHandle*, const char*);
  double (*PDF_stringwidth)(PdfHandle*, const char*, int, int, double);
  const char* (*PDF_get_errmsg)(PdfHandle*);
};

// Loads the library once per process and returns its table; later calls return the same table
// whatever the path. An empty path means the executable's folder + "pdflib.so". Raises
// "pdflib动态库初始化失败!\r\n" + path when the library cannot be loaded or lacks an entry point.
const PdfEntryPoints& LoadPdfLibrary(const std::string& path);

// Unloads the library at program end.
void FreePdfLibrary();

// The bytes EF BB BF followed by the text.
std::string Utf8WithBom(std::string_view text);

// The library's text for the last failure; a failed system call's text gets its Chinese cause
// before it, as SystemReason gives it.
std::string PdfErrorMessage(const PdfEntryPoints& pdf, PdfHandle* p);

// Raises `failure` followed by the library's reason when a call returned -1.
void PdfCheck(const PdfEntryPoints& pdf, PdfHandle* p, int result, const std::string& failure);

// Records "Creator" (the executable's file name) and "Author", selects UTF-8 text, and begins
// the document at `path`; raises "PDF文件创建失败!" + path + " " + the library's reason (which
// names the system's) when any of it fails.
void PdfBeginDocument(const PdfEntryPoints& pdf, PdfHandle* p, const std::string& path,
                      const std::string& options);

// Loads an encoded image file; raises "图像加载失败!" + path + " " + the library's reason.
int PdfLoadImageFile(const PdfEntryPoints& pdf, PdfHandle* p, const std::string& type,
                     const std::string& path, const std::string& options);

void PdfDeleteQuietly(const PdfEntryPoints& pdf, PdfHandle* p);

}  // namespace pagefold
