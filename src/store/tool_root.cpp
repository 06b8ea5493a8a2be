#include "store/tool_root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "util/error.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

constexpr mode_t kFolderMode = 0755;

std::string SystemReason(int code) {
  return std::system_category().message(code);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return home;
  }
  if (const passwd* user = getpwuid(getuid());
      user != nullptr && user->pw_dir != nullptr && *user->pw_dir == '/') {
    return user->pw_dir;
  }
  throw Error("无法确定用户主目录,工具无法部署!\r\n请设置HOME或XDG_DATA_HOME环境变量");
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

void CheckToolFolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    throw Error("工具目录无法访问!\r\n" + folder + "\r\n" + SystemReason(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    throw Error("工具目录不是文件夹!\r\n" + folder);
  }
  if (info.st_uid != geteuid()) {
    throw Error("工具目录不属于当前用户!\r\n" + folder);
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw Error("工具目录可被其他用户写入!\r\n" + folder);
  }
}

void MakeToolFolder(const std::string& folder) {
  // Walks down from the root so that each missing folder is made with our mode, not that of
  // whoever created it first; what existed above is left to its owner.
  const std::string path = WithTrailingSlash(folder);
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (mkdir(prefix.c_str(), kFolderMode) == 0) {
      CheckToolFolder(prefix);
    } else if (errno != EEXIST) {
      throw Error("目录不能被建立!\r\n" + folder + "\r\n" + SystemReason(errno));
    }
  }
  CheckToolFolder(folder);
}

}  // namespace pagefold
