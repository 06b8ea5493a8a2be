/*
 * Builds the chain of folders base, then "temp_" plus the executable's name, then host-pid, then
 * "w" plus the worker index, making each level on request, and names unique files in the last one.
 * The first creating call of a process also sweeps away work folders of ended processes of this
 * host. RemoveTempFolder removes this process's share at the end and the shared temporary folder
 * only when it is empty.
 */
#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/executable_path.h"
#include "platform/host_name.h"
#include "platform/process_list.h"
#include "platform/user_places.h"
#include "util/error.h"
#include "util/files.h"
#include "util/local_time.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/worker_slot.h"

namespace pagefold {
namespace {

std::string LocalTimeStamp() {
  return FormatLocalTime("%Y%m%d%H%M%S");
}

std::string PidText(pid_t processId) {
  return std::to_string(processId);
}

// The process id of a work folder of the machine `hostName` from the folder's name: host name,
// "-", then the decimal process id of its run and nothing else. Nothing for any other name.
std::optional<pid_t> ProcessOfWorkFolder(std::string_view name, std::string_view hostName) {
  // With host "box": "box-1234" gives 1234, while "boxy-5", "box-" and "box-12x" give nothing.
  if (!name.starts_with(hostName) || !name.substr(hostName.size()).starts_with('-')) {
    return std::nullopt;
  }
  const std::string_view number = name.substr(hostName.size() + 1);
  pid_t processId = 0;
  // A leading zero is refused, so that each id has one name: the one that PidText writes. A sign
  // ('-') also fails here, and from_chars refuses a number too large for pid_t.
  if (number.empty() || number.front() == '0') {
    return std::nullopt;
  }
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), processId);
  if (error != std::errc() || end != number.data() + number.size() || processId <= 0) {
    return std::nullopt;
  }
  return processId;
}

bool IsOwnPlainFolder(const struct stat& info) {
  // Fed from lstat, so a symbolic link is never S_ISDIR and is never followed.
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace

std::string TempFolderFor(std::string_view executablePath, bool create) {
  return TempFolderFor(FolderOfPath(executablePath), executablePath, create);
}

std::string TempFolderFor(std::string_view baseFolder, std::string_view executablePath,
                          bool create) {
  const std::string folder =
      std::string(baseFolder) + "temp_" + FileNameOf(executablePath, false) + "/";
  if (create) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      // The error is not checked; the second is_directory decides, so a folder that another
      // process made meanwhile also counts as success.
      std::filesystem::create_directories(folder, error);
      PumpMessages();
      if (!std::filesystem::is_directory(folder, error)) {
        throw Error("文件夹创建失败!\r\n" + folder);
      }
    }
  }
  return folder;
}

std::string WorkFolderFor(std::string_view tempFolder, std::string_view hostName, pid_t processId,
                          bool create) {
  const std::string folder =
      std::string(tempFolder) + std::string(hostName) + "-" + PidText(processId) + "/";
  if (create) {
    MakePrivateUserFolder(folder);
  }
  return folder;
}

std::string WorkerFolderFor(std::string_view workFolder, int workerIndex, bool create) {
  // No folder is made for worker 0; WorkFolderFor has made the process's folder already.
  if (workerIndex <= 0) {
    return std::string(workFolder);
  }
  const std::string folder = std::string(workFolder) + "w" + std::to_string(workerIndex) + "/";
  if (create) {
    MakePrivateUserFolder(folder);
  }
  return folder;
}

int RemoveAbandonedWorkFolders(std::string_view tempFolder, std::string_view hostName) {
  int removed = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tempFolder, error)) {
    const std::optional<pid_t> processId =
        ProcessOfWorkFolder(entry.path().filename().string(), hostName);
    // The name test comes first, as it costs no system call; this process's own folder is never
    // taken. A process of another user counts as running, so its folder stays.
    if (!processId || *processId == getpid() || !ProcessHasEnded(*processId)) {
      continue;
    }
    struct stat info {};
    // lstat, so that an entry named like a work folder but being a link, or owned by someone else,
    // is left alone.
    if (lstat(entry.path().c_str(), &info) != 0 || !IsOwnPlainFolder(info)) {
      continue;
    }
    if (DeleteFolderTree(entry.path().string())) {
      ++removed;
    }
  }
  return removed;
}

std::string TempFolder(bool create) {
  const std::string tempFolder = TempFolderFor(TempBaseFolder(create), ExecutablePath(), create);
  if (create) {
    // A function-local static: the sweep runs only on the first call with create in a process,
    // after the temporary folder exists and before this process's work folder is made.
    static const bool swept = (RemoveAbandonedWorkFolders(tempFolder, HostNameForFiles()), true);
    (void)swept;
  }
  return WorkerFolderFor(WorkFolderFor(tempFolder, HostNameForFiles(), getpid(), create),
                         WorkerIndex(), create);
}

std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix) {
  const std::string processId = PidText(getpid());
  // Nothing is created here; the counter only rises while a candidate path already exists.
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
    // On a thread whose WorkerIndex is 0 this is the whole work folder of the process. With create
    // false, nothing is made and no sweep runs.
    DeleteFolderTree(TempFolder(false));
    // Only an empty folder goes: other runs may still be working in theirs.
    const std::string tempFolder = TempFolderFor(TempBaseFolder(false), ExecutablePath(), false);
    // The trailing "/" is cut off. rmdir fails on a folder that still has entries, and its result
    // is ignored.
    rmdir(tempFolder.substr(0, tempFolder.size() - 1).c_str());
  } catch (const std::exception&) {
    // The program is ending; a folder that cannot be found or removed is left as it is.
  }
}

}  // namespace pagefold
