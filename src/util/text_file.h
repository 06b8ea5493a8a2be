#pragma once

#include <string>
#include <string_view>

// Reads small answer files whose encoding is told by their byte-order mark.
namespace pagefold {

enum class TextEncoding {
  Unmarked = 0,  // no mark recognised; taken as UTF-8, the program's own encoding
  Utf8 = 1,      // EF BB BF
  Utf16Le = 2,   // FF FE
};

// Raises "文件不存在!" + path for a missing file.
TextEncoding DetectTextEncoding(std::string_view path);

// The whole text as UTF-8; maxLength > 0 cuts it to that many bytes (never inside a character).
std::string ReadTextFile(std::string_view path, int maxLength);

// The whole text as UTF-16; maxLength > 0 cuts it to that many code units.
std::u16string ReadTextFileWide(std::string_view path, int maxLength);

}  // namespace pagefold
