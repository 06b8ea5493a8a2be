/*
 * Byte-wise text helpers for paths: case folding touches only ASCII letters, so UTF-8 bytes pass
 * through unchanged. EqualAt does the bounded comparison behind both replacing and the backward
 * search, and the file-name helpers split at the last "/" and find the extension with the 1-based
 * LastPosText.
 */
#include "util/path_text.h"

#include <algorithm>

namespace pagefold {
namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualAt(std::string_view text, std::size_t at, std::string_view part, bool ignoreCase) {
  if (at + part.size() > text.size()) {
    return false;
  }
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char a = text[at + i];
    const char b = part[i];
    if (ignoreCase ? LowerAscii(a) != LowerAscii(b) : a != b) {
      return false;
    }
  }
  return true;
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string Trim(std::string_view text) {
  // Every byte up to 0x20 counts as blank, so tabs and line ends go too, while UTF-8 bytes above
  // 0x7F never do.
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) {
    ++begin;
  }
  while (end > begin && isBlank(text[end - 1])) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  return lower;
}

std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to,
                        bool ignoreCase) {
  // An empty pattern would match everywhere without advancing i, so the text comes back unchanged.
  if (from.empty()) {
    return std::string(text);
  }
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Matched text is skipped whole: "aaa" with "aa" replaced by "b" gives "ba".
    if (EqualAt(text, i, from, ignoreCase)) {
      result.append(to);
      i += from.size();
    } else {
      result.push_back(text[i]);
      ++i;
    }
  }
  return result;
}

std::size_t LastPosText(std::string_view needle, std::string_view text, std::size_t startPosition) {
  if (needle.empty() || needle.size() > text.size()) {
    return 0;
  }
  // last is the highest 1-based start where needle still fits; for "." in "a.b.c" it is 5, and the
  // scan then finds 4.
  std::size_t last = text.size() - needle.size() + 1;
  if (startPosition > 0 && startPosition < last) {
    last = startPosition;
  }
  for (std::size_t position = last; position >= 1; --position) {
    if (EqualAt(text, position - 1, needle, true)) {
      return position;
    }
  }
  return 0;
}

std::string FolderOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {};
  }
  return std::string(path.substr(0, slash + 1));
}

std::string FileNameOf(std::string_view path, bool withExtension) {
  const std::string name(FileNamePart(path));
  if (withExtension) {
    return name;
  }
  const std::size_t dot = LastPosText(".", name);
  // dot is 1-based, so dot - 1 is the length before it: "a.tar.gz" gives "a.tar" and ".bashrc"
  // gives an empty name.
  return dot == 0 ? name : name.substr(0, dot - 1);
}

std::string FileExtOf(std::string_view path) {
  const std::string name = Trim(FileNamePart(path));
  const std::size_t dot = LastPosText(".", name);
  // "Scan.PDF " is trimmed to "Scan.PDF" and gives ".pdf".
  return dot == 0 ? std::string() : AsciiLower(std::string_view(name).substr(dot - 1));
}

std::string WithTrailingSlash(std::string_view folder) {
  std::string result(folder);
  if (result.empty() || result.back() != '/') {
    result.push_back('/');
  }
  return result;
}

}  // namespace pagefold
