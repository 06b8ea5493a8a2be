/*
 * Reads and writes single values of an INI file by rereading the whole file on every call, so
 * nothing is cached between calls and each write starts from what is on disk. Lines are parsed one
 * at a time into section headers and key-value pairs, and the integer and bool accessors are built
 * on the string ones. A write edits the list of lines in memory, then replaces the file through a
 * temporary copy.
 */
#include "util/ini_file.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "util/error.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

// A missing file gives no lines, so reads fall back to their defaults and a write starts from
// nothing; a trailing "\r" is dropped so CRLF files parse like LF ones.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
  const std::string trimmed = Trim(line);
  if (trimmed.size() >= 2 && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    if (close != std::string::npos) {
      // Text after the first "]" is ignored and the name is trimmed: "[ Main ] x" gives "Main".
      return Trim(std::string_view(trimmed).substr(1, close - 1));
    }
  }
  return std::nullopt;
}

struct KeyValue {
  std::string key;
  std::string value;
};

std::optional<KeyValue> KeyValueOf(const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) {
    return std::nullopt;
  }
  const std::string key = Trim(std::string_view(line).substr(0, equals));
  // A key starting with ";" marks a comment line even when the line holds a "=".
  if (key.empty() || key.front() == ';') {
    return std::nullopt;
  }
  std::string value = Trim(std::string_view(line).substr(equals + 1));
  // Like the Windows functions, a value wrapped in one pair of matching quotes loses them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return KeyValue{key, value};
}

bool SameName(std::string_view a, std::string_view b) {
  return AsciiLower(a) == AsciiLower(b);
}

}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  bool inSection = false;
  for (const std::string& line : ReadLines(path_)) {
    if (const auto name = SectionOf(line)) {
      // Each header resets the flag, so repeated sections of one name are all searched and the
      // first match in file order wins.
      inSection = SameName(*name, section);
    } else if (inSection) {
      const auto entry = KeyValueOf(line);
      if (entry && SameName(entry->key, key)) {
        return entry->value;
      }
    }
  }
  return std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::string text = ReadString(section, key, "");
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  // from_chars accepts a leading "-" but not "+", blanks or hex; "12abc", "+5" and values beyond
  // int all give the default.
  return (error == std::errc() && rest == end && !text.empty()) ? value : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Text such as "true" is not a number and so gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::vector<std::string> lines = ReadLines(path_);
  const std::string entry = std::string(key) + "=" + std::string(value);

  std::optional<std::size_t> sectionEnd;  // index after the last line of the wanted section
  bool inSection = false;
  bool written = false;
  // The scan stops at the replaced line; until then sectionEnd follows the last non-blank line of
  // the latest matching section, so a new key goes after its last entry and before trailing blank
  // lines. Example: "[a]", "x=1", "" gives sectionEnd 2, and "y=2" lands between "x=1" and the
  // blank line.
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    if (const auto name = SectionOf(lines[i])) {
      inSection = SameName(*name, section);
      if (inSection) {
        sectionEnd = i + 1;
      }
      continue;
    }
    if (!inSection) {
      continue;
    }
    const auto existing = KeyValueOf(lines[i]);
    if (existing && SameName(existing->key, key)) {
      lines[i] = entry;
      written = true;
    } else if (!Trim(lines[i]).empty()) {
      sectionEnd = i + 1;
    }
  }
  if (!written) {
    if (sectionEnd) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
    } else {
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    }
  }

  std::ostringstream text;
  for (const std::string& line : lines) {
    text << line << "\r\n";
  }
  // Written whole under a name of this process's and renamed over the file, so that a reader or
  // a crash never meets half a file.
  const std::string temporary = path_ + "." + std::to_string(getpid()) + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << text.str();
  out.close();
  // The stream is false when the temporary file could not be opened or written; on that or a
  // failed rename the temporary file is removed and the original stays as it was.
  if (!out || std::rename(temporary.c_str(), path_.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw Error("INI文件写入失败!" + path_);
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace pagefold
