/*
 * Works out once per process where settings, logs and temporary files go. A writable executable
 * folder gets all three; otherwise the XDG variables are used, falling back to HOME, the password
 * entry, or /tmp. MakeUserFolder creates missing levels with mode 0700. MakePrivateUserFolder also
 * requires the last level to be an owned, real folder and closes it to others. The getters create
 * folders only in the XDG case.
 */
#include "platform/user_places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/executable_path.h"
#include "util/error.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

constexpr const char* kProgramFolder = "pagefold/";

// The XDG rules ignore a relative path as if the variable were not set.
const char* AbsoluteSetting(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  // An empty value fails the '/' test too and counts as unset.
  return value != nullptr && *value == '/' ? value : nullptr;
}

std::string HomeFolder(const EnvironmentLookup& environment) {
  if (const char* home = AbsoluteSetting(environment, "HOME")) {
    return home;
  }
  // Reached only when HOME is unset or relative; the entry's folder must be absolute as well.
  if (const passwd* user = getpwuid(getuid());
      user != nullptr && user->pw_dir != nullptr && *user->pw_dir == '/') {
    return user->pw_dir;
  }
  throw Error("无法确定用户主目录!\r\n请设置HOME环境变量");
}

std::string XdgFolder(const EnvironmentLookup& environment, const char* name,
                      const char* underHome) {
  if (const char* value = AbsoluteSetting(environment, name)) {
    return WithTrailingSlash(value) + kProgramFolder;
  }
  // With HOME=/home/a and XDG_STATE_HOME unset, logs go to /home/a/.local/state/pagefold/.
  return HomeFolder(environment) + underHome + kProgramFolder;
}

// The XDG rules give the runtime folder to the user alone; one that is not is not used.
bool IsOwnClosedFolder(const char* folder) {
  struct stat info {};
  return stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 0777) == 0700;
}

std::string TempBaseFor(const EnvironmentLookup& environment) {
  if (const char* runtime = AbsoluteSetting(environment, "XDG_RUNTIME_DIR");
      runtime != nullptr && IsOwnClosedFolder(runtime)) {
    return WithTrailingSlash(runtime) + kProgramFolder;
  }
  const char* temp = AbsoluteSetting(environment, "TMPDIR");
  // The user id keeps users of a shared temporary folder apart; uid 1000 gives
  // /tmp/pagefold-1000/.
  return WithTrailingSlash(temp != nullptr ? temp : "/tmp") + "pagefold-" +
         std::to_string(geteuid()) + "/";
}

[[noreturn]] void RaiseCreationFailure(const std::string& folder, int code) {
  throw Error("文件夹创建失败!\r\n" + folder + " " + std::strerror(code));
}

}  // namespace

UserPlaces PlacesFor(const std::string& exeFolder, const EnvironmentLookup& environment) {
  // access checks the real user id, not the effective one.
  if (access(exeFolder.c_str(), W_OK) == 0) {
    return {true, exeFolder, exeFolder, exeFolder};
  }
  return {false, XdgFolder(environment, "XDG_CONFIG_HOME", "/.config/"),
          XdgFolder(environment, "XDG_STATE_HOME", "/.local/state/"), TempBaseFor(environment)};
}

void MakeUserFolder(const std::string& folder) {
  // Walks down from the root so that each missing folder gets our mode; what exists is left
  // as its owner made it.
  const std::string path = WithTrailingSlash(folder);
  // Starts at index 1 to skip the root. For "/a/b/" it runs mkdir on "/a" and then "/a/b".
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    if (mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST) {
      RaiseCreationFailure(path, errno);
    }
  }
  std::error_code error;
  // EEXIST is also what mkdir gives when a file holds the name, so this check is what catches a
  // file at the last level.
  if (!std::filesystem::is_directory(path, error)) {
    RaiseCreationFailure(path, ENOTDIR);
  }
}

void MakePrivateUserFolder(const std::string& folder) {
  const std::string path = WithTrailingSlash(folder);
  // Without the trailing slash, because lstat on "x/" would follow a link at "x".
  const std::string bare = path.substr(0, path.size() - 1);
  MakeUserFolder(FolderOfPath(bare));
  if (mkdir(bare.c_str(), 0700) != 0 && errno != EEXIST) {
    RaiseCreationFailure(path, errno);
  }
  struct stat info {};
  // lstat: a link planted at the name must not lead our files elsewhere.
  if (lstat(bare.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    throw Error("工作文件夹不安全!\r\n" + path);
  }
  // Only changed when group or other bits are set: 0755 becomes 0700, and 0700 is left as it is.
  if ((info.st_mode & 077) != 0 && chmod(bare.c_str(), 0700) != 0) {
    throw Error("工作文件夹不安全!\r\n" + path);
  }
}

const UserPlaces& ProgramPlaces() {
  // The environment is read on the first call only; later changes to it are not seen.
  static const UserPlaces places =
      PlacesFor(ExeFolder(), [](const char* name) { return std::getenv(name); });
  return places;
}

std::string SettingsFolder() {
  const UserPlaces& places = ProgramPlaces();
  if (!places.besideExecutable) {
    MakeUserFolder(places.settings);
  }
  return places.settings;
}

std::string LogFolder() {
  const UserPlaces& places = ProgramPlaces();
  if (!places.besideExecutable) {
    MakeUserFolder(places.logs);
  }
  return places.logs;
}

std::string TempBaseFolder(bool create) {
  const UserPlaces& places = ProgramPlaces();
  // Beside the executable, tempBase is the executable's folder, which is neither made nor
  // narrowed.
  if (create && !places.besideExecutable) {
    MakePrivateUserFolder(places.tempBase);
  }
  return places.tempBase;
}

}  // namespace pagefold
