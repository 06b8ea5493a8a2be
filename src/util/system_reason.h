#pragma once

#include <string>

namespace pagefold {

// The reason for a failed system call with error number `code`, as the user reads it: a Chinese
// cause for the common ones (no space, no permission, read-only file system, missing file, name
// too long, ...) followed by the system's own text in parentheses; the system's text alone for
// the rest.
std::string SystemReason(int code);

}  // namespace pagefold
