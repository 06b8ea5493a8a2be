#pragma once

#include <string>
#include <string_view>

// The program's temporary folder and unique work-file names inside it.
namespace pagefold {

// The temporary folder of the program at `executablePath`: its folder + "temp_" + its file name
// without extension + "/". With create, the folder is made with its missing parents when absent;
// raises "文件夹创建失败!\r\n" + path when it still does not exist.
std::string TempFolderFor(std::string_view executablePath, bool create);

// TempFolderFor the running program.
std::string TempFolder(bool create);

// folder + "qxware_temp_" + prefix + local time (14 digits: year, month, day, 24-hour hour,
// minute, second) + "_" + process id + "_" + counter + suffix, for the first counter from 0 whose
// path does not exist. The time is read anew for every candidate.
std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix);

// UniqueTempName in the temporary folder, which is created when needed.
std::string NewTempFilePath(std::string_view prefix, std::string_view suffix);

// Deletes the temporary folder with its contents at the normal end of the program. Whatever
// cannot be deleted stays; nothing is reported.
void RemoveTempFolder() noexcept;

}  // namespace pagefold
