#include "platform/temp_folder.h"

#include <unistd.h>

#include <exception>
#include <filesystem>

#include "platform/executable_path.h"
#include "util/error.h"
#include "util/files.h"
#include "util/local_time.h"
#include "util/message_pump.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

std::string LocalTimeStamp() {
  return FormatLocalTime("%Y%m%d%H%M%S");
}

}  // namespace

std::string TempFolderFor(std::string_view executablePath, bool create) {
  const std::string folder =
      FolderOfPath(executablePath) + "temp_" + FileNameOf(executablePath, false) + "/";
  if (create) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      std::filesystem::create_directories(folder, error);
      PumpMessages();
      if (!std::filesystem::is_directory(folder, error)) {
        throw Error("文件夹创建失败!\r\n" + folder);
      }
    }
  }
  return folder;
}

std::string TempFolder(bool create) {
  return TempFolderFor(ExecutablePath(), create);
}

std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix) {
  const std::string processId = std::to_string(getpid());
  for (unsigned long counter = 0;; ++counter) {
    std::string candidate = std::string(folder) + "qxware_temp_" + std::string(prefix) +
                            LocalTimeStamp() + "_" + processId + "_" + std::to_string(counter) +
                            std::string(suffix);
    if (!PathExists(candidate)) {
      return candidate;
    }
  }
}

std::string NewTempFilePath(std::string_view prefix, std::string_view suffix) {
  return UniqueTempName(TempFolder(true), prefix, suffix);
}

void RemoveTempFolder() noexcept {
  try {
    DeleteFolderTree(TempFolder(false));
  } catch (const std::exception&) {
    // The program is ending; a folder that cannot be found or removed is left as it is.
  }
}

}  // namespace pagefold
