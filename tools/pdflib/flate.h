#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <string_view>

namespace pagefold::pdflib {

// zlib compression for FlateDecode streams (ISO 32000-1 7.4.4), fed piece by piece so that
// decoded rows never have to be held all at once.
class Deflater {
 public:
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Add(std::string_view data);
  // Flushes the remaining output and returns everything compressed.
  std::string Finish();

 private:
  void Run(std::string_view data, int flush);

  z_stream stream_{};
  std::string output_;
};

// One-shot compression of a whole buffer.
std::string Deflate(std::string_view data);

}  // namespace pagefold::pdflib
