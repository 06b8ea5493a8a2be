#include "engine/pending_pdf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <span>

#include "store/sha256.h"
#include "util/error.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/system_reason.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr std::string_view kSuffix = ".pagefold.part";
// Hexadecimal digits of the name's digest that tell shortened names apart.
constexpr std::size_t kDigestDigits = 16;
// A run that held the file may commit or remove it between this run's opening and locking it;
// the name then leads to a new file, and the next try takes that one.
constexpr int kTakeTries = 8;

[[noreturn]] void RaiseCreation(const std::string& target, const std::string& reason) {
  throw Error("PDF文件创建失败!" + target + " " + reason);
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

std::string PendingPdf::TemporaryNameFor(const std::string& target) {
  const std::string name = FileNameOf(target, true);
  if (1 + name.size() + kSuffix.size() <= NAME_MAX) {
    return FolderOfPath(target) + "." + name + std::string(kSuffix);
  }
  const std::string digest =
      Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  const std::size_t room = NAME_MAX - (1 + 1 + kDigestDigits + kSuffix.size());
  return FolderOfPath(target) + "." + name.substr(0, Utf8PrefixLength(name, room)) + "~" +
         digest.substr(0, kDigestDigits) + std::string(kSuffix);
}

PendingPdf::PendingPdf(std::string target)
    : target_(std::move(target)), temporary_(TemporaryNameFor(target_)) {
  for (int attempt = 0; attempt < kTakeTries; ++attempt) {
    // Not through a link, and without waiting on whatever else might stand under the name.
    UniqueFd file(::open(temporary_.c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.Valid()) {
      RaiseCreation(target_, SystemReason(errno));
    }
    struct stat opened {};
    if (::fstat(file.Get(), &opened) != 0) {
      RaiseCreation(target_, SystemReason(errno));
    }
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
      RaiseCreation(target_, "临时文件名已被别的文件占用");
    }
    // A file system that cannot lock at all still gets its PDFs, as before there were locks.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
      if (errno == EWOULDBLOCK) {
        RaiseCreation(target_, "另一个转换正在写入这个PDF文件");
      }
      RaiseCreation(target_, SystemReason(errno));
    }
    if (PathNamesOpenFile(temporary_, file.Get())) {
      file_ = std::move(file);
      return;
    }
  }
  RaiseCreation(target_, "另一个转换正在写入这个PDF文件");
}

PendingPdf::~PendingPdf() {
  if (!committed_ && NamesOwnFile()) {
    ::unlink(temporary_.c_str());
  }
}

bool PendingPdf::NamesOwnFile() const {
  return PathNamesOpenFile(temporary_, file_.Get());
}

void PendingPdf::Commit() {
  if (!NamesOwnFile()) {
    throw Error("PDF文件保存失败!" + target_ + " 临时文件已被替换");
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw Error("PDF文件保存失败!" + target_ + " " + SystemReason(errno));
  }
  committed_ = true;
  SyncFolder(FolderOfPath(target_));
}

}  // namespace pagefold
