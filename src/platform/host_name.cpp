#include "platform/host_name.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/error.h"
#include "util/system_reason.h"

namespace pagefold {
namespace {

bool IsFileSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

std::string ReadHostName() {
  // One more than the longest name, so that a name cut off by the buffer still ends in a zero.
  std::string name(HOST_NAME_MAX + 1, '\0');
  if (gethostname(name.data(), name.size()) != 0) {
    throw Error("主机名读取失败!" + SystemReason(errno));
  }
  name.resize(std::min(name.find('\0'), name.size()));
  return FileSafeHostName(name);
}

}  // namespace

std::string FileSafeHostName(std::string_view hostName) {
  std::string safe(hostName);
  std::replace_if(
      safe.begin(), safe.end(), [](char c) { return !IsFileSafe(c); }, '_');
  if (std::all_of(safe.begin(), safe.end(), [](char c) { return c == '.'; })) {
    return "_";
  }
  return safe;
}

const std::string& HostNameForFiles() {
  static const std::string name = ReadHostName();
  return name;
}

}  // namespace pagefold
