/*
 * Makes arbitrary text safe to write as one log line.
 */
#include "batch/log_text.h"

namespace pagefold {

std::string EscapedForLog(std::string_view text) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 upward pass through unchanged, so UTF-8 text stays as it is.
    if (byte >= 0x20 && byte != 0x7f) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else {
      // For example, byte 0x1b becomes \x1b.
      line += "\\x";
      line += kHexDigits[byte >> 4];
      line += kHexDigits[byte & 0xf];
    }
  }
  return line;
}

}  // namespace pagefold
