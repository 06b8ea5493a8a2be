/*
 * Gives each opened file its own libtiff handlers through open options: the error handler writes
 * into this handle's heap buffer only while it is empty, so later errors never overwrite the
 * first, and TakeError copies the text out and empties the buffer.
 */
#include "image/tiff_handle.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace pagefold {
namespace {

// Frees the open options on every exit from the constructor, including when TIFFOpenExt fails.
struct TiffOptionsFreer {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

int TiffHandle::KeepFirstError(TIFF*, void* user, const char* module, const char* format,
                               va_list args) {
  auto* messages = static_cast<Messages*>(user);
  char* const text = messages->firstError;
  constexpr std::size_t kSize = sizeof messages->firstError;
  // With a null module the text starts "libtiff: ", then the formatted message.
  if (text[0] == '\0') {
    const int used = std::snprintf(text, kSize, "%s: ", module != nullptr ? module : "libtiff");
    // A failed or truncated prefix leaves no room, so the message itself is skipped.
    if (used > 0 && static_cast<std::size_t>(used) < kSize) {
      std::vsnprintf(text + used, kSize - used, format, args);
    }
  }
  return 1;  // handled: the process-wide handlers would print to standard error
}

TiffHandle::TiffHandle(const std::string& path, const char* mode, tmsize_t maxSingleAlloc) {
  const std::unique_ptr<TIFFOpenOptions, TiffOptionsFreer> options(TIFFOpenOptionsAlloc());
  if (!options) {
    throw std::bad_alloc();
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, messages_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, nullptr);
  if (maxSingleAlloc > 0) {
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maxSingleAlloc);
  }
  // A null result is stored, not thrown; callers test Get().
  tiff_.reset(TIFFOpenExt(path.c_str(), mode, options.get()));
}

std::string TiffHandle::TakeError() {
  std::string error = messages_->firstError;
  messages_->firstError[0] = '\0';
  return error;
}

}  // namespace pagefold
