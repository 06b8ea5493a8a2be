#pragma once

#include <tiffio.h>

#include <memory>
#include <string>

// The one owner of libtiff's file handle, for the image readers and writers and for the PDF
// library, which links this alone and not the image layer.
namespace pagefold {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using UniqueTiff = std::unique_ptr<TIFF, TiffCloser>;

// An open TIFF file with handlers of its own: the first error libtiff reports is kept for our
// exception, warnings are dropped, nothing reaches standard error and the process-wide handlers
// stay as they are.
class TiffHandle {
 public:
  // Opens `path` in libtiff's `mode` ("r", "w", "a"). With `maxSingleAlloc` > 0 libtiff makes no
  // single allocation larger than that for this file, whatever its header claims. Get() is null
  // when libtiff refuses the file, and TakeError() says why.
  TiffHandle(const std::string& path, const char* mode, tmsize_t maxSingleAlloc = 0);
  TiffHandle(TiffHandle&&) = default;
  // A handle that is assigned to would close its file after its messages were gone.
  TiffHandle& operator=(TiffHandle&&) = delete;

  TIFF* Get() const { return tiff_.get(); }

  // The first error ("module: text") that libtiff reported since the last TakeError(), or "".
  std::string FirstError() const { return messages_->firstError; }
  // The same, after which the next error is kept.
  std::string TakeError();

  // Closes the file; what libtiff reports while it writes out the rest is in TakeError().
  void Close() { tiff_.reset(); }

 private:
  // Plain storage: the handler fills it inside libtiff's C frames, where nothing may throw.
  struct Messages {
    char firstError[512] = {};
  };
  static int KeepFirstError(TIFF*, void* user, const char* module, const char* format,
                            va_list args);

  // On the heap so that libtiff's pointer to it survives a move; declared before the file, so
  // that it outlives it.
  std::unique_ptr<Messages> messages_ = std::make_unique<Messages>();
  UniqueTiff tiff_;
};

}  // namespace pagefold
