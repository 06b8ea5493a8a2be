#pragma once

#include <string>
#include <string_view>

namespace pagefold {

// Malformed input becomes U+FFFD; neither function throws on bad data.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Length of the longest prefix of at most maxBytes that does not split a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view utf8, std::size_t maxBytes);

}  // namespace pagefold
