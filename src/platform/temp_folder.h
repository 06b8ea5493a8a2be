#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The program's temporary folder, each run's own work folder inside it, and unique work-file
// names.
namespace pagefold {

// The temporary folder of the program at `executablePath` in `baseFolder` (ending in "/"):
// baseFolder + "temp_" + its file name without extension + "/". With create, the folder is made
// with its missing parents when absent; raises "文件夹创建失败!\r\n" + path when it still does
// not exist.
std::string TempFolderFor(std::string_view baseFolder, std::string_view executablePath,
                          bool create);
// The same beside the executable.
std::string TempFolderFor(std::string_view executablePath, bool create);

// The work folder of the process `processId` on the machine `hostName` (HostNameForFiles) inside
// the temporary folder `tempFolder`: host name + "-" + process id + "/", so that machines sharing
// the program's folder never share a work folder. With create it is made for the user alone (mode
// 0700); a folder there that is not the user's own, or is a link, is refused with
// "工作文件夹不安全!\r\n" + path.
std::string WorkFolderFor(std::string_view tempFolder, std::string_view hostName, pid_t processId,
                          bool create);

// The work folder of parallel worker `workerIndex` inside the process's work folder `workFolder`:
// "w" + its index + "/", made like the process's own with create. Worker 0, the one thread of a
// run without parallel workers, works in `workFolder` itself.
std::string WorkerFolderFor(std::string_view workFolder, int workerIndex, bool create);

// Removes the work folders in `tempFolder` of the user's processes on the machine `hostName` that
// no longer exist. Those of other users, of running processes and of other machines stay, and so
// do folders named by a process id alone, whose machine is unknown: whether a process of another
// machine has ended cannot be seen from here. Returns how many were removed.
int RemoveAbandonedWorkFolders(std::string_view tempFolder, std::string_view hostName);

// The calling thread's work folder: its worker's folder (WorkerIndex) in this process's work
// folder in the running program's temporary folder, whose base is TempBaseFolder(). The first
// creation in a process also clears away the work folders that ended runs of this machine left
// behind.
std::string TempFolder(bool create);

// folder + "qxware_temp_" + prefix + local time (14 digits: year, month, day, 24-hour hour,
// minute, second) + "_" + process id + "_" + counter + suffix, for the first counter from 0 whose
// path does not exist. The time is read anew for every candidate.
std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix);

// UniqueTempName in the work folder, which is created when needed.
std::string NewTempFilePath(std::string_view prefix, std::string_view suffix);

// Deletes this process's work folder with its contents at the end of the run, and the temporary
// folder too when no other run uses it. Whatever cannot be deleted stays; nothing is reported.
void RemoveTempFolder() noexcept;

}  // namespace pagefold
