#include "store/tool_root.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "util/path_text.h"

namespace pagefold {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return home;
  }
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return "/tmp";
}

}  // namespace

std::string ToolRoot() {
  // The XDG base directory rules say to ignore a relative XDG_DATA_HOME.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const std::string base = (dataHome != nullptr && *dataHome == '/')
                               ? std::string(dataHome)
                               : HomeFolder() + "/.local/share";
  return WithTrailingSlash(base) + "qxware/";
}

}  // namespace pagefold
