/*
 * Loads the PDF library's shared object once per process, resolves its entry points by name, and
 * wraps calls to them with error handling. The handle and the entry points live in one
 * function-local static guarded by a mutex, so LoadPdfLibrary and FreePdfLibrary can be called
 * from several threads. The remaining helpers take the returned entry points and a library handle,
 * and turn a -1 result into Error carrying the library's message.
 */
#include "pdf/pdf_library.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/executable_path.h"
#include "util/error.h"
#include "util/path_text.h"
#include "util/system_reason.h"

namespace pagefold {
namespace {

constexpr std::string_view kAuthor = "Morvane";
// Above every error number the system defines.
constexpr int kErrorNumberBound = 256;

// Closes the library whenever its owning pointer is reset or destroyed.
struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using UniqueLibrary = std::unique_ptr<void, LibraryCloser>;

struct LoadedLibrary {
  UniqueLibrary handle;
  PdfEntryPoints entries{};
};

LoadedLibrary& Library() {
  static LoadedLibrary library;
  return library;
}

// The workers of a run load the library side by side; it is loaded once.
std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

template <typename Function>
bool LookUp(void* handle, const char* name, Function*& entry) {
  entry = reinterpret_cast<Function*>(dlsym(handle, name));
  return entry != nullptr;
}

// The && chain stops at the first missing name; the caller then throws and discards the partly
// filled entries.
bool LookUpAll(void* handle, PdfEntryPoints& e) {
  return LookUp(handle, "PDF_new", e.PDF_new) && LookUp(handle, "PDF_delete", e.PDF_delete) &&
         LookUp(handle, "PDF_set_parameter", e.PDF_set_parameter) &&
         LookUp(handle, "PDF_set_info", e.PDF_set_info) &&
         LookUp(handle, "PDF_set_value", e.PDF_set_value) &&
         LookUp(handle, "PDF_begin_document", e.PDF_begin_document) &&
         LookUp(handle, "PDF_end_document", e.PDF_end_document) &&
         LookUp(handle, "PDF_begin_page_ext", e.PDF_begin_page_ext) &&
         LookUp(handle, "PDF_end_page_ext", e.PDF_end_page_ext) &&
         LookUp(handle, "PDF_load_image", e.PDF_load_image) &&
         LookUp(handle, "PDF_fit_image", e.PDF_fit_image) &&
         LookUp(handle, "PDF_close_image", e.PDF_close_image) &&
         LookUp(handle, "PDF_findfont", e.PDF_findfont) &&
         LookUp(handle, "PDF_setfont", e.PDF_setfont) &&
         LookUp(handle, "PDF_setcolor", e.PDF_setcolor) &&
         LookUp(handle, "PDF_set_text_pos", e.PDF_set_text_pos) &&
         LookUp(handle, "PDF_show", e.PDF_show) &&
         LookUp(handle, "PDF_stringwidth", e.PDF_stringwidth) &&
         LookUp(handle, "PDF_get_errmsg", e.PDF_get_errmsg);
}

}  // namespace

const PdfEntryPoints& LoadPdfLibrary(const std::string& path) {
  const std::lock_guard lock(LibraryMutex());
  LoadedLibrary& library = Library();
  // Once a library is loaded, later calls return the same entries whatever path they pass.
  if (library.handle != nullptr) {
    return library.entries;
  }
  const std::string libraryPath = path.empty() ? ExeFolder() + "pdflib.so" : path;
  // RTLD_NOW resolves all symbols at load time, so a missing one fails here rather than at its
  // first call.
  UniqueLibrary handle(dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL));
  PdfEntryPoints entries{};
  if (!handle || !LookUpAll(handle.get(), entries)) {
    // On failure the local handle closes the library and the static stays empty, so the next call
    // tries to load again.
    throw Error("pdflib动态库初始化失败!\r\n" + libraryPath);
  }
  library.handle = std::move(handle);
  library.entries = entries;
  return library.entries;
}

void FreePdfLibrary() {
  const std::lock_guard lock(LibraryMutex());
  // Replacing the static destroys the old handle, which closes the library, and resets every entry
  // to null; references returned earlier see those null entries until the next load.
  Library() = LoadedLibrary{};
}

std::string Utf8WithBom(std::string_view text) {
  return "\xEF\xBB\xBF" + std::string(text);
}

std::string PdfErrorMessage(const PdfEntryPoints& pdf, PdfHandle* p) {
  const char* text = pdf.PDF_get_errmsg(p);
  std::string message = text != nullptr ? text : "";
  // The library ends a failed system call's message with the system's text for its error
  // number; people read the cause in Chinese before it, as in the program's own messages.
  for (int code = 1; code < kErrorNumberBound; ++code) {
    // When the message ends in ": " plus the system text for code c, that text is cut off and
    // SystemReason(c) takes its place; the lowest matching code wins.
    const std::string systemText = ": " + std::system_category().message(code);
    if (message.ends_with(systemText)) {
      message.resize(message.size() - systemText.size());
      return message + ": " + SystemReason(code);
    }
  }
  return message;
}

void PdfBeginDocument(const PdfEntryPoints& pdf, PdfHandle* p, const std::string& path,
                      const std::string& options) {
  // The steps run in order, and the first one returning -1 raises failure plus the library's
  // message, so the later steps do not run.
  const std::string failure = "PDF文件创建失败!" + path + " ";
  PdfCheck(pdf, p, pdf.PDF_set_info(p, "Creator", FileNameOf(ExecutablePath(), true).c_str()),
           failure);
  PdfCheck(pdf, p, pdf.PDF_set_info(p, "Author", std::string(kAuthor).c_str()), failure);
  PdfCheck(pdf, p, pdf.PDF_set_parameter(p, "textformat", "utf8"), failure);
  PdfCheck(pdf, p, pdf.PDF_begin_document(p, Utf8WithBom(path).c_str(), 0, options.c_str()),
           failure);
}

void PdfCheck(const PdfEntryPoints& pdf, PdfHandle* p, int result, const std::string& failure) {
  // Only -1 counts as failure; any other result passes.
  if (result == -1) {
    throw Error(failure + PdfErrorMessage(pdf, p));
  }
}

int PdfLoadImageFile(const PdfEntryPoints& pdf, PdfHandle* p, const std::string& type,
                     const std::string& path, const std::string& options) {
  const int image =
      pdf.PDF_load_image(p, type.c_str(), Utf8WithBom(path).c_str(), 0, options.c_str());
  if (image == -1) {
    throw Error("图像加载失败!" + path + " " + PdfErrorMessage(pdf, p));
  }
  return image;
}

void PdfDeleteQuietly(const PdfEntryPoints& pdf, PdfHandle* p) {
  // Does nothing for a null handle and checks no result, so it can be used on cleanup paths.
  if (p != nullptr) {
    pdf.PDF_delete(p);
  }
}

}  // namespace pagefold
