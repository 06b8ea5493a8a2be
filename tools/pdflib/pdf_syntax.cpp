/*
 * Produces the written PDF forms of numbers, names, strings and dates as std::string. The number
 * writers use std::to_chars, which ignores the locale, so the decimal separator is a full stop.
 */
#include "pdf_syntax.h"

#include <charconv>
#include <cmath>

#include "pdf_error.h"
#include "util/utf.h"

namespace pagefold::pdflib {
namespace {

// '#' is listed too: in a name it starts a #xx escape, so a literal '#' must itself be escaped.
bool IsDelimiter(unsigned char c) {
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case '#':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string PdfNumber(double value) {
  if (!std::isfinite(value)) {
    throw PdfError("a number is not finite");
  }
  // Readers are only required to handle about +-32767 for integers in the strict sense; page and
  // image sizes stay far below 1e9, so this bound only refuses nonsense.
  if (std::fabs(value) > 1e9) {
    throw PdfError("a number is out of range");
  }
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  std::string text(buffer, written.ptr);
  // Trailing zeros go, then a bare point: 595.0 gives "595.000000", then "595.", then "595". The
  // point stops the trimming from removing integer zeros, so 100 stays "100". A value of
  // -0.0000001 ends as "-0", which is written as "0".
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') {
    text.pop_back();
  }
  if (text == "-0") {
    text = "0";
  }
  return text;
}

std::string PdfName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // A space becomes "#20", and '/' becomes "#2F".
    if (c < 0x21 || c > 0x7E || IsDelimiter(c)) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string PdfHexString(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  out += '>';
  return out;
}

std::string PdfTextString(std::string_view utf8) {
  bool printableAscii = true;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    // A single byte outside 0x20 to 0x7E, such as a line feed or any byte of a multibyte UTF-8
    // sequence, sends the whole text to the UTF-16BE form.
    printableAscii = printableAscii && c >= 0x20 && c < 0x7F;
  }
  if (printableAscii) {
    std::string out = "(";
    for (const char ch : utf8) {
      // In a literal string only these three need a backslash.
      if (ch == '(' || ch == ')' || ch == '\\') {
        out += '\\';
      }
      out += ch;
    }
    out += ')';
    return out;
  }
  std::string utf16be = "\xFE\xFF";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    utf16be += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit & 0xFF);
  }
  return PdfHexString(utf16be);
}

std::string PaddedDecimal(std::uint64_t value, std::size_t width) {
  // 24 bytes hold the 20 digits of the largest uint64. A width below the digit count pads nothing
  // and cuts nothing: (42, 4) gives "0042" and (12345, 2) gives "12345".
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::size_t digits = static_cast<std::size_t>(written.ptr - buffer);
  return std::string(width > digits ? width - digits : 0, '0') + std::string(buffer, digits);
}

std::string NumberText(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string PdfDate(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  // tm_gmtoff is the offset east of UTC in seconds. Sign and magnitude are split, so -330 minutes
  // is written as "-05'30'".
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  const auto two = [](long value) { return PaddedDecimal(static_cast<std::uint64_t>(value), 2); };
  return "D:" + PaddedDecimal(static_cast<std::uint64_t>(local.tm_year + 1900), 4) +
         two(local.tm_mon + 1) + two(local.tm_mday) + two(local.tm_hour) + two(local.tm_min) +
         two(local.tm_sec) + (offsetMinutes < 0 ? "-" : "+") + two(absolute / 60) + "'" +
         two(absolute % 60) + "'";
}

}  // namespace pagefold::pdflib
