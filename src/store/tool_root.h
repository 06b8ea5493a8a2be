#pragma once

#include <string>

namespace pagefold {

// The folder under which the carried tools are deployed: $XDG_DATA_HOME/qxware/, by default
// ~/.local/share/qxware/. Ends in "/". Raises Error when neither XDG_DATA_HOME nor HOME nor the
// user's password entry names an absolute folder: a shared fallback such as /tmp would let
// another local user put a program there for us to run.
std::string ToolRoot();

// Raises Error naming `folder` unless it is a folder owned by this user that neither its group
// nor others may write to, so that nobody else can replace what we deploy and run from it.
void CheckToolFolder(const std::string& folder);

// Creates what is missing of `folder`'s path, each new folder with mode 0755 (less the umask),
// and checks every folder it created and `folder` itself with CheckToolFolder. Raises
// Error("目录不能被建立!\r\n" + folder + "\r\n" + reason) when a folder cannot be created.
void MakeToolFolder(const std::string& folder);

}  // namespace pagefold
