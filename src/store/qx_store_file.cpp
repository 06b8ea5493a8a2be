#include "store/qx_store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "store/sha256.h"
#include "store/tool_root.h"
#include "util/error.h"
#include "util/ini_file.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr std::string_view kVersionKey = "ver";
constexpr std::size_t kReadChunk = 64 * 1024;

std::string SystemReason(int code) {
  return std::system_category().message(code);
}

std::string RecordPathFor(const std::string& target) {
  return WithTrailingSlash(FolderOfPath(target)) + std::string(kVersionRecordName);
}

// The uncompressed size that the stored data announces; nothing for data without a valid one.
std::optional<std::size_t> StoredSize(std::span<const std::uint8_t> fileData) {
  if (fileData.size() < 4) {
    return std::nullopt;
  }
  const std::int32_t size = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(fileData[0]) | (static_cast<std::uint32_t>(fileData[1]) << 8) |
      (static_cast<std::uint32_t>(fileData[2]) << 16) |
      (static_cast<std::uint32_t>(fileData[3]) << 24));
  if (size <= 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(size);
}

// Inflates exactly `size` bytes from the zlib stream; what follows them is never examined.
std::vector<std::uint8_t> InflateExactly(std::span<const std::uint8_t> stream, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  z_stream inflater{};
  if (inflateInit(&inflater) != Z_OK) {
    throw Error("zlib初始化失败!");
  }
  inflater.next_in = const_cast<Bytef*>(stream.data());
  inflater.avail_in = static_cast<uInt>(stream.size());
  inflater.next_out = out.data();
  inflater.avail_out = static_cast<uInt>(size);
  int status = Z_OK;
  while (inflater.avail_out > 0 && status == Z_OK) {
    status = inflate(&inflater, Z_NO_FLUSH);
  }
  const bool complete = inflater.avail_out == 0;
  inflateEnd(&inflater);
  if (!complete) {
    throw Error("数据解压失败!");
  }
  return out;
}

std::vector<std::uint8_t> Unpack(std::span<const std::uint8_t> fileData) {
  if (fileData.empty()) {
    return {};
  }
  if (fileData.size() < 4) {
    throw Error("数据解压失败!");
  }
  const std::optional<std::size_t> size = StoredSize(fileData);
  if (!size) {
    throw Error("数据大小无效!");
  }
  return InflateExactly(fileData.subspan(4), *size);
}

// Nothing when the file cannot be read to its end.
std::optional<std::string> DigestOfFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    return std::nullopt;
  }
  Sha256 hash;
  std::vector<std::uint8_t> chunk(kReadChunk);
  for (;;) {
    const ssize_t got = read(fd.Get(), chunk.data(), chunk.size());
    if (got == 0) {
      return HexText(hash.Finish());
    }
    if (got < 0 && errno != EINTR) {
      return std::nullopt;
    }
    if (got > 0) {
      hash.Update(std::span(chunk).first(static_cast<std::size_t>(got)));
    }
  }
}

// Removes the temporary file of a write that did not reach its rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

[[noreturn]] void RaiseWriteFailure(const std::string& path, int code) {
  throw Error("文件写入失败!" + path + "\r\n" + SystemReason(code));
}

// The new content goes to a temporary file in the target's folder and is renamed over the
// target only once it is complete on disk: renaming within one file system replaces the file in
// one step, so neither a full disk nor a crash leaves a partial tool under its name, and a
// process that has the old library mapped keeps its old pages.
void WriteReplacing(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  const std::string folder = FolderOfPath(path);
  std::string temporaryPath = folder + "." + FileNameOf(path, true) + ".XXXXXX";
  UniqueFd fd(mkostemp(temporaryPath.data(), O_CLOEXEC));
  if (!fd.Valid()) {
    throw Error("文件创建失败!" + path + "\r\n" + SystemReason(errno));
  }
  TemporaryFile temporary(temporaryPath);
  while (!bytes.empty()) {
    const ssize_t written = write(fd.Get(), bytes.data(), bytes.size());
    if (written < 0 && errno != EINTR) {
      RaiseWriteFailure(path, errno);
    }
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }
  if (fchmod(fd.Get(), mode) != 0 || fsync(fd.Get()) != 0) {
    RaiseWriteFailure(path, errno);
  }
  fd.Reset();
  if (rename(temporaryPath.c_str(), path.c_str()) != 0) {
    RaiseWriteFailure(path, errno);
  }
  temporary.Keep();
  // The rename itself lasts only once the folder is on disk too; failing that, the next start
  // finds the old file and writes it again.
  if (UniqueFd folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folderFd.Valid()) {
    fsync(folderFd.Get());
  }
}

}  // namespace

void TQxStoreFile::SetDataFile(std::string name) {
  dataFile_ = name;
  fileName_ = std::move(name);
}

void TQxStoreFile::TrimFileNameOrRaise() {
  fileName_ = Trim(fileName_);
  if (fileName_.empty()) {
    throw Error("FileName不能为空!");
  }
}

bool TQxStoreFile::NeedsUpdate(const std::string& path) {
  TrimFileNameOrRaise();
  struct stat info {};
  const std::optional<std::size_t> size = StoredSize(fileData_);
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !size ||
      static_cast<std::uint64_t>(info.st_size) != *size || (info.st_mode & 07777) != fileMode_) {
    return true;
  }
  try {
    if (Trim(IniFile(RecordPathFor(path)).ReadString(fileName_, kVersionKey, "")) != softVer_) {
      return true;
    }
  } catch (const std::exception&) {
    return true;
  }
  return DigestOfFile(path) != softVer_;
}

void TQxStoreFile::ExtractTo(const std::string& path) {
  TrimFileNameOrRaise();
  MakeToolFolder(FolderOfPath(path));
  PumpMessages();
  WriteReplacing(path, Unpack(fileData_), fileMode_);
  IniFile(RecordPathFor(path)).WriteString(fileName_, kVersionKey, softVer_);
  PumpMessages();
}

}  // namespace pagefold
