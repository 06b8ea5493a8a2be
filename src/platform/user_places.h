#pragma once

#include <functional>
#include <string>

// Where the program keeps its settings, its logs and its work folders. A program whose folder
// the user may write to keeps them all beside itself; an installed one (in /usr/bin, say) uses
// the user's own folders of the XDG base directory rules instead.
namespace pagefold {

// The value of an environment variable, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Folder paths, each ending in "/".
struct UserPlaces {
  bool besideExecutable = false;
  std::string settings;  // $XDG_CONFIG_HOME/pagefold/, by default ~/.config/pagefold/
  std::string logs;      // $XDG_STATE_HOME/pagefold/, by default ~/.local/state/pagefold/
  // Holds the program's temporary folder: $XDG_RUNTIME_DIR/pagefold/ when that variable names
  // a folder of the user's alone (mode 0700), or else pagefold-<uid>/ in $TMPDIR or /tmp.
  std::string tempBase;
};

// The places of a program in `exeFolder` (ending in "/"): all of them `exeFolder` when the user
// may write there (access W_OK), the folders above otherwise. Relative XDG paths are ignored, as
// the XDG rules say. Nothing is created. Raises Error when the user's home folder is needed and
// neither HOME nor the password entry names one.
UserPlaces PlacesFor(const std::string& exeFolder, const EnvironmentLookup& environment);

// Makes `folder`'s missing folders, each for the user alone (mode 0700). Raises
// "文件夹创建失败!\r\n" + folder + the system's reason when one cannot be made, or a folder is
// not there afterwards.
void MakeUserFolder(const std::string& folder);

// Makes `folder` and its missing parents as MakeUserFolder does, then requires `folder` itself
// to be a folder of this user's, not a link, and closes it to everybody else (mode 0700); raises
// "工作文件夹不安全!\r\n" + folder otherwise.
void MakePrivateUserFolder(const std::string& folder);

// The running program's places, worked out once per process from its executable's folder and
// its environment.
const UserPlaces& ProgramPlaces();

// The settings folder and the log folder, created when they are the user's own folders.
std::string SettingsFolder();
std::string LogFolder();

// The folder that holds the program's temporary folder. With create, a private one is made
// and checked as MakePrivateUserFolder does; beside the executable nothing is made or checked.
std::string TempBaseFolder(bool create);

}  // namespace pagefold
