#pragma once

#include <string>

namespace pagefold {

// The folder under which the carried tools are deployed: $XDG_DATA_HOME/qxware/, by default
// ~/.local/share/qxware/. Ends in "/".
std::string ToolRoot();

}  // namespace pagefold
