/*
 * Splits pattern text into lower-cased items and tests a file name's extension against them.
 */
#include "batch/patterns.h"

#include <algorithm>

#include "util/path_text.h"

namespace pagefold {
namespace {

bool IsSeparator(char c) {
  // Every byte up to and including space counts as a separator, so tabs and line breaks split
  // items too.
  return c == ',' || static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string> SplitPatterns(std::string_view patterns) {
  // Full-width commas and both kinds of semicolon become commas first, so "*.jpg；*.tif" gives two
  // items.
  std::string text = ReplaceText(patterns, "，", ",", false);
  text = ReplaceText(text, ";", ",", false);
  text = ReplaceText(text, "；", ",", false);
  text = AsciiLower(text);

  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    std::string item;
    // A quoted item runs to the next quote, or to the end of the text if there is none; separators
    // inside it are kept and only its ends are trimmed.
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      const std::size_t end = close == std::string::npos ? text.size() : close;
      item = text.substr(i + 1, end - i - 1);
      i = end == text.size() ? end : end + 1;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !IsSeparator(text[i])) {
        ++i;
      }
      item = text.substr(start, i - start);
    }
    items.push_back(Trim(item));
  }
  return items;
}

bool MatchesPatterns(std::string_view name, std::string_view patterns) {
  const std::string extension = FileExtOf(name);
  const std::vector<std::string> items = SplitPatterns(patterns);
  const auto has = [&](const std::string& wanted) {
    return std::find(items.begin(), items.end(), wanted) != items.end();
  };
  if (has("*.*")) {
    return true;
  }
  // A name without an extension matches only "*"; any other name needs "*" followed by its
  // extension.
  return extension.empty() ? has("*") : has("*" + extension);
}

}  // namespace pagefold
