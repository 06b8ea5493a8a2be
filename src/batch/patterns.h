#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pagefold {

// The items of a patterns text such as "*.jpg,*.tif": separated by commas, semicolons (also
// full-width ones) and blanks, lower-cased; an item in double quotes is kept whole.
std::vector<std::string> SplitPatterns(std::string_view patterns);

// True when the file name matches one of the patterns. Only three kinds of item have an effect:
// "*.*" (every file), "*" + an extension such as "*.jpg" (files whose last extension it is) and
// "*" alone (files without an extension).
bool MatchesPatterns(std::string_view name, std::string_view patterns);

}  // namespace pagefold
