#pragma once

#include <string>
#include <string_view>

// The name of this machine as it appears in the names of files that several machines may share,
// such as the work folders in a program folder on a network file system.
namespace pagefold {

// `hostName` made fit to be part of a file name: every character other than A-Z, a-z, 0-9, "."
// and "-" becomes "_"; a name that is empty or only dots (which would name a folder itself or
// its parent) becomes "_".
std::string FileSafeHostName(std::string_view hostName);

// This machine's host name (gethostname) as FileSafeHostName gives it, read once per process so
// that a name changed during a run does not change the run's file names. Raises
// "主机名读取失败!" + the system's reason when the name cannot be read.
const std::string& HostNameForFiles();

}  // namespace pagefold
