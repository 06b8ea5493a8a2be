#include "engine/pending_pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/process_list.h"
#include "util/error.h"
#include "util/path_text.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr std::string_view kMarker = ".pagefold-";
constexpr std::string_view kSuffix = ".part";

// The process id in a temporary name of `target`'s, or 0 when the name is not one.
long ProcessOfTemporaryName(const std::string& name, const std::string& target) {
  const std::string prefix = "." + FileNameOf(target, true) + std::string(kMarker);
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix) ||
      name.size() <= prefix.size() + kSuffix.size()) {
    return 0;
  }
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size() - kSuffix.size();
  long processId = 0;
  const auto [end, error] = std::from_chars(first, last, processId);
  return error == std::errc() && end == last && processId > 0 ? processId : 0;
}

void RemoveLeftovers(const std::string& target) {
  const std::string folder = FolderOfPath(target);
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder.empty() ? "." : folder, error)) {
    const long processId = ProcessOfTemporaryName(entry.path().filename().string(), target);
    struct stat info {};
    if (processId != 0 && processId != getpid() && ProcessHasEnded(static_cast<pid_t>(processId)) &&
        lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid()) {
      ::unlink(entry.path().c_str());
    }
  }
}

// Makes the rename itself durable, so that a crash after it cannot bring back the old name.
void SyncFolder(const std::string& folder) {
  const UniqueFd fd(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) {
    ::fsync(fd.Get());
  }
}

}  // namespace

std::string PendingPdf::TemporaryNameFor(const std::string& target, long processId) {
  return FolderOfPath(target) + "." + FileNameOf(target, true) + std::string(kMarker) +
         std::to_string(processId) + std::string(kSuffix);
}

PendingPdf::PendingPdf(std::string target)
    : target_(std::move(target)), temporary_(TemporaryNameFor(target_, getpid())) {
  RemoveLeftovers(target_);
  ::unlink(temporary_.c_str());
}

PendingPdf::~PendingPdf() {
  if (!committed_) {
    ::unlink(temporary_.c_str());
  }
}

void PendingPdf::Commit() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw Error("PDF文件保存失败!" + target_ + " " + std::system_category().message(errno));
  }
  committed_ = true;
  SyncFolder(FolderOfPath(target_));
}

}  // namespace pagefold
