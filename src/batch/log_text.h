#pragma once

#include <string>
#include <string_view>

namespace pagefold {

// `text` as one line of a log: every control character (C0 and DEL) written as an escape — \n,
// \r, \t, or \x and two hex digits — and every other byte as it is, so that no name or message
// can end a line early or start one of its own.
std::string EscapedForLog(std::string_view text);

}  // namespace pagefold
