#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pagefold::pdflib {

// Lexical forms of ISO 32000-1 section 7.3 objects, as they are written into the file.

// A real number without exponent (7.3.3), at most six decimals, trailing zeros dropped.
// Throws for values that are not finite.
std::string PdfNumber(double value);

// Decimal digits of value, with leading zeros up to width digits.
std::string PaddedDecimal(std::uint64_t value, std::size_t width);

// The shortest text that reads back as value ("595.2", "inf"), for messages.
std::string NumberText(double value);

// A name object with the leading slash; bytes outside the regular characters become #xx (7.3.5).
std::string PdfName(std::string_view name);

// A string for the document information dictionary (7.9.2.2): a literal string when the text is
// printable ASCII, otherwise UTF-16BE with a byte order mark as a hexadecimal string.
std::string PdfTextString(std::string_view utf8);

// Bytes as a hexadecimal string <...>.
std::string PdfHexString(std::string_view bytes);

// A date string D:YYYYMMDDHHmmSS+HH'mm' (7.9.4) for the given moment in local time.
std::string PdfDate(std::time_t moment);

}  // namespace pagefold::pdflib
