/*
 * Parses a blank-separated option list once, in the constructor, into a map from lowercased key to
 * raw value text; the getters interpret a value only when asked, as a boolean, numbers or a
 * lowercased keyword. A badly typed value therefore throws only when a getter reads it, and
 * AllowOnly is the separate check that refuses unknown keys.
 */
#include "option_list.h"

#include <charconv>
#include <cmath>

#include "pdf_error.h"
#include "util/path_text.h"

namespace pagefold::pdflib {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Each round skips blanks, then reads a key up to a blank or '=', then an optional value. A key
// with no '=' gets the text "true", and "key=" followed by a blank gets an empty value.
OptionList::OptionList(std::string_view text) {
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) {
      ++i;
    }
    if (i >= text.size()) {
      break;
    }
    const std::size_t keyStart = i;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '=') {
      ++i;
    }
    const std::string key = AsciiLower(text.substr(keyStart, i - keyStart));
    if (key.empty() || key.find_first_of("{}") != std::string::npos) {
      throw PdfError("malformed option list '" + std::string(text) + "'");
    }
    std::string value = "true";
    if (i < text.size() && text[i] == '=') {
      ++i;
      // Braces nest, so "a={x {y} z}" stores "x {y} z". The loop stops with i just past the
      // matching '}', hence the i - 1 below: "boxsize={595 842}" stores "595 842".
      if (i < text.size() && text[i] == '{') {
        int depth = 1;
        const std::size_t valueStart = ++i;
        while (i < text.size() && depth > 0) {
          depth += text[i] == '{' ? 1 : text[i] == '}' ? -1 : 0;
          ++i;
        }
        if (depth != 0) {
          throw PdfError("unbalanced braces in option list '" + std::string(text) + "'");
        }
        value = std::string(text.substr(valueStart, i - 1 - valueStart));
      } else {
        const std::size_t valueStart = i;
        while (i < text.size() && !IsBlank(text[i])) {
          ++i;
        }
        value = std::string(text.substr(valueStart, i - valueStart));
      }
    }
    // Assignment, not insert, so a repeated key keeps its last value.
    values_[key] = value;
  }
}

// Stored keys are lowercase and compared exactly. The map iterates in key order, so the error
// names the alphabetically first unknown key.
void OptionList::AllowOnly(std::initializer_list<std::string_view> keys) const {
  for (const auto& [key, value] : values_) {
    bool known = false;
    for (const std::string_view allowed : keys) {
      known = known || key == allowed;
    }
    if (!known) {
      throw PdfError("unknown option '" + key + "'");
    }
  }
}

bool OptionList::Has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

bool OptionList::GetBool(std::string_view key, bool fallback) const {
  // Stored keys are lowercase, so only a lowercase key can be found here.
  const auto found = values_.find(key);
  if (found == values_.end()) {
    return fallback;
  }
  const std::string value = AsciiLower(found->second);
  if (value == "true") {
    return true;
  }
  if (value == "false") {
    return false;
  }
  throw PdfError("option '" + std::string(key) + "' needs true or false, not '" + value + "'");
}

std::optional<std::vector<double>> OptionList::GetNumbers(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) {
    return std::nullopt;
  }
  std::vector<double> numbers;
  const std::string& text = found->second;
  const char* cursor = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    while (cursor != end && IsBlank(*cursor)) {
      ++cursor;
    }
    if (cursor == end) {
      break;
    }
    // Plain decimal notation with a full stop, whatever the process's locale says.
    if (*cursor == '+' && cursor + 1 != end && cursor[1] != '-') {
      // std::from_chars refuses a leading '+', so one is skipped here. It is not skipped before
      // '-', so "+-5" still fails.
      ++cursor;
    }
    double number = 0;
    const auto [next, error] = std::from_chars(cursor, end, number);
    // from_chars accepts "inf" and "nan", which isfinite refuses. The next byte must be a blank or
    // the end, so "0,5" fails at the comma.
    if (error != std::errc() || next == cursor || !std::isfinite(number) ||
        (next != end && !IsBlank(*next))) {
      throw PdfError("option '" + std::string(key) + "' needs numbers, not '" + text + "'");
    }
    numbers.push_back(number);
    cursor = next;
  }
  // A value of only blanks, or the empty value from "key=", ends here.
  if (numbers.empty()) {
    throw PdfError("option '" + std::string(key) + "' has no value");
  }
  return numbers;
}

std::optional<std::string> OptionList::GetKeyword(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) {
    return std::nullopt;
  }
  return AsciiLower(found->second);
}

}  // namespace pagefold::pdflib
