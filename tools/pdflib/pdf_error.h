#pragma once

#include <stdexcept>
#include <string>

namespace pagefold::pdflib {

// Every failure inside the library; the C interface turns it into -1 and keeps the message.
class PdfError : public std::runtime_error {
 public:
  explicit PdfError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace pagefold::pdflib
