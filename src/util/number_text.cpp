#include "util/number_text.h"

#include <cstdio>

namespace pagefold {

std::string FormatGeneral(double value, int significantDigits) {
  // "%.*G" already drops trailing zeros; the C locale is never changed, so "." is the separator.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", significantDigits, value);
  return buffer;
}

}  // namespace pagefold
