#include "image/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "image/image_errors.h"
#include "util/unique_handles.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr int kNameAttempts = 100;

std::string RandomSuffix(std::mt19937_64& random) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

}  // namespace

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
  const std::filesystem::path targetPath(target_);
  std::random_device seed;
  std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) | seed());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // A hidden name of our own; O_EXCL keeps it from meeting any other file. Mode 0666 lets the
    // umask decide the final permissions, as for any newly created file.
    // A name that leaves no room for the additions is cut, at a character's end.
    const std::string suffix = "." + RandomSuffix(random) + ".tmp";
    const std::string name = targetPath.filename().string();
    std::filesystem::path candidate = targetPath;
    candidate.replace_filename(
        "." + name.substr(0, Utf8PrefixLength(name, NAME_MAX - 1 - suffix.size())) + suffix);
    const UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Valid()) {
      temporary_ = candidate.string();
      return;
    }
    if (errno != EEXIST) {
      throw ImageWriteError("cannot create a file in the folder of " + target_ + ": " +
                            std::system_category().message(errno));
    }
  }
  throw ImageWriteError("no free temporary name beside " + target_);
}

PendingFile::~PendingFile() {
  if (!committed_) {
    ::unlink(temporary_.c_str());
  }
}

void PendingFile::CopyFromTarget() const {
  std::error_code error;
  std::filesystem::copy_file(target_, temporary_, std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) {
    throw ImageWriteError("cannot copy " + target_ + ": " + error.message());
  }
}

void PendingFile::Commit() {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw ImageWriteError("cannot replace " + target_ + ": " +
                          std::system_category().message(errno));
  }
  committed_ = true;
}

}  // namespace pagefold
