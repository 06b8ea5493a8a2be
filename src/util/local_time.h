#pragma once

#include <string>

namespace pagefold {

// The current local time in a strftime format, e.g. "%Y-%m-%d %H:%M:%S".
std::string FormatLocalTime(const char* format);

}  // namespace pagefold
