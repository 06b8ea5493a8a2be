// The C entry points: argument conversion, and the wall that no exception passes.
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "document.h"
#include "pdf_error.h"
#include "pdflib.h"

// The object behind every PDF* handle. error keeps the message of the last failed call; it is only
// written on failure, so a later successful call leaves the old message in place.
struct PdfHandle {
  pagefold::pdflib::Document document;
  std::string error;
};

namespace {

using pagefold::pdflib::PdfError;

// The UTF-8 byte order mark, EF BB BF.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A caller's string: null is empty, length 0 means zero-terminated, a UTF-8 BOM is dropped.
std::string_view Text(const char* text, int length = 0) {
  if (text == nullptr) {
    return {};
  }
  // A negative length throws PdfError, which Guarded turns into -1 and a message.
  if (length < 0) {
    throw PdfError("a string length is negative");
  }
  // With length 0 the text must be zero-terminated. For example, Text("abc", 2) gives "ab", while
  // Text("abc") measures 3 with strlen.
  std::string_view view(text, length == 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  // substr clamps to the view's size, so a string shorter than three bytes simply fails to match.
  // For example, "\xEF\xBB\xBFab" becomes "ab".
  if (view.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    view.remove_prefix(kByteOrderMark.size());
  }
  return view;
}

// Runs one call: its result, or -1 with the reason kept for PDF_get_errmsg.
template <typename Call>
auto Guarded(PDF* p, Call&& call) -> decltype(call(p->document)) {
  using Result = decltype(call(p->document));
  // A null handle gives -1 without any message, since there is nowhere to keep one;
  // PDF_get_errmsg(nullptr) returns "".
  if (p == nullptr) {
    return Result{-1};
  }
  // Every exception is caught here, so none crosses into the C caller.
  try {
    return call(p->document);
  } catch (const std::exception& error) {
    p->error = error.what();
  } catch (...) {
    p->error = "unexpected internal error";
  }
  // An exception whose what() is "" would otherwise leave an empty message after a failure.
  if (p->error.empty()) {
    p->error = "unknown error";
  }
  // Result follows the lambda: -1 for the int entry points and -1.0 for PDF_stringwidth.
  return Result{-1};
}

}  // namespace

extern "C" {

PDFLIB_API PDF* PDF_new(void) {
  // With nothrow, a failed allocation returns null instead of throwing through the C interface.
  return new (std::nothrow) PdfHandle();
}

PDFLIB_API void PDF_delete(PDF* p) {
  delete p;
}

PDFLIB_API int PDF_set_parameter(PDF* p, const char* key, const char* value) {
  // Calls with no result of their own report success as 1, so 1 and -1 are the only outcomes.
  return Guarded(p, [&](auto& document) {
    document.SetParameter(Text(key), Text(value));
    return 1;
  });
}

PDFLIB_API int PDF_set_info(PDF* p, const char* key, const char* value) {
  return Guarded(p, [&](auto& document) {
    document.SetInfo(Text(key), Text(value));
    return 1;
  });
}

PDFLIB_API int PDF_set_value(PDF* p, const char* key, double value) {
  return Guarded(p, [&](auto& document) {
    document.SetValue(Text(key), value);
    return 1;
  });
}

PDFLIB_API int PDF_begin_document(PDF* p, const char* filename, int len, const char* optlist) {
  return Guarded(p, [&](auto& document) {
    // The file name is copied into an owned string, its length taken from len (0 means
    // zero-terminated).
    document.Begin(std::string(Text(filename, len)), Text(optlist));
    return 1;
  });
}

PDFLIB_API int PDF_end_document(PDF* p, const char* optlist) {
  return Guarded(p, [&](auto& document) {
    document.End(Text(optlist));
    return 1;
  });
}

PDFLIB_API int PDF_begin_page_ext(PDF* p, double width, double height, const char* optlist) {
  return Guarded(p, [&](auto& document) {
    document.BeginPage(width, height, Text(optlist));
    return 1;
  });
}

PDFLIB_API int PDF_end_page_ext(PDF* p, const char* optlist) {
  return Guarded(p, [&](auto& document) {
    document.EndPage(Text(optlist));
    return 1;
  });
}

PDFLIB_API int PDF_load_image(PDF* p, const char* imagetype, const char* filename, int len,
                              const char* optlist) {
  return Guarded(p, [&](auto& document) {
    // The image handle from LoadImage is passed back unchanged; -1 signals failure.
    return document.LoadImage(Text(imagetype), std::string(Text(filename, len)), Text(optlist));
  });
}

PDFLIB_API int PDF_fit_image(PDF* p, int image, double x, double y, const char* optlist) {
  return Guarded(p, [&](auto& document) {
    document.FitImage(image, x, y, Text(optlist));
    return 1;
  });
}

PDFLIB_API int PDF_close_image(PDF* p, int image) {
  return Guarded(p, [&](auto& document) {
    document.CloseImage(image);
    return 1;
  });
}

PDFLIB_API int PDF_findfont(PDF* p, const char* fontname, const char* encoding, int embed) {
  // The font handle from FindFont is returned as is, or -1 when it throws.
  return Guarded(
      p, [&](auto& document) { return document.FindFont(Text(fontname), Text(encoding), embed); });
}

PDFLIB_API int PDF_setfont(PDF* p, int font, double fontsize) {
  return Guarded(p, [&](auto& document) {
    document.SetFont(font, fontsize);
    return 1;
  });
}

PDFLIB_API int PDF_setcolor(PDF* p, const char* fstype, const char* colorspace, double c1,
                            double c2, double c3, double c4) {
  return Guarded(p, [&](auto& document) {
    document.SetColor(Text(fstype), Text(colorspace), c1, c2, c3, c4);
    return 1;
  });
}

PDFLIB_API int PDF_set_text_pos(PDF* p, double x, double y) {
  return Guarded(p, [&](auto& document) {
    document.SetTextPos(x, y);
    return 1;
  });
}

PDFLIB_API int PDF_show(PDF* p, const char* text) {
  return Guarded(p, [&](auto& document) {
    document.Show(Text(text));
    return 1;
  });
}

PDFLIB_API double PDF_stringwidth(PDF* p, const char* text, int len, int font, double fontsize) {
  // Unlike the other calls, this one returns a double, so a failure shows up as -1.0.
  return Guarded(
      p, [&](auto& document) { return document.StringWidth(Text(text, len), font, fontsize); });
}

PDFLIB_API const char* PDF_get_errmsg(PDF* p) {
  // The pointer stays valid until a later failure rewrites error or the handle is deleted.
  return p == nullptr ? "" : p->error.c_str();
}

}  // extern "C"
