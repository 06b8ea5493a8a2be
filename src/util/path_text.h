#pragma once

#include <string>
#include <string_view>

// Text operations on paths. Paths are UTF-8 with "/" as the only separator; folder paths that
// are handed around end in "/".
namespace pagefold {

// Removes leading and trailing characters up to and including the blank (control characters too).
std::string Trim(std::string_view text);

std::string AsciiLower(std::string_view text);

// Replaces every occurrence of `from`, scanning left to right without rescanning inserted text.
// With ignoreCase, ASCII letters match regardless of case.
std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to,
                        bool ignoreCase);

// 1-based position of the last case-insensitive occurrence of `needle` starting at or before
// `startPosition` (0: the last position where it fits); 0 when there is none.
std::size_t LastPosText(std::string_view needle, std::string_view text,
                        std::size_t startPosition = 0);

// Folder part of a path including the last "/", or empty when the path has none.
std::string FolderOfPath(std::string_view path);

// Text after the last "/", blanks included; without extension, the text before its last ".".
std::string FileNameOf(std::string_view path, bool withExtension);

// The file name's text from its last "." on, in lower case and without surrounding blanks, as
// file patterns compare it; empty when the name has no ".".
std::string FileExtOf(std::string_view path);

// Appends "/" unless the text already ends in one.
std::string WithTrailingSlash(std::string_view folder);

}  // namespace pagefold
