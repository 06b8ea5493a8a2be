#include "util/number_text.h"

#include <algorithm>
#include <charconv>

namespace pagefold {

std::string FormatGeneral(double value, int significantDigits) {
  // std::to_chars is "%.*g" in the C locale whatever the process's locale is.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::general, significantDigits);
  std::string text(buffer, result.ptr);
  std::replace(text.begin(), text.end(), 'e', 'E');
  return text;
}

}  // namespace pagefold
