#include "store/qx_store_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>

#include "util/error.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr std::string_view kVersionKey = "ver";

std::string RecordPathFor(const std::string& target) {
  return WithTrailingSlash(FolderOfPath(target)) + std::string(kVersionRecordName);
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
  const std::int32_t size = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(fileData[0]) | (static_cast<std::uint32_t>(fileData[1]) << 8) |
      (static_cast<std::uint32_t>(fileData[2]) << 16) |
      (static_cast<std::uint32_t>(fileData[3]) << 24));
  if (size <= 0) {
    throw Error("数据大小无效!");
  }
  return InflateExactly(fileData.subspan(4), static_cast<std::size_t>(size));
}

void SaveFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  UniqueFile file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    throw Error("文件创建失败!" + path);
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    throw Error("文件写入失败!" + path);
  }
  if (std::fclose(file.release()) != 0) {
    throw Error("文件写入失败!" + path);
  }
}

bool LooksExecutable(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
         bytes[3] == 'F';
}

}  // namespace

std::string NormaliseVersion(std::string_view version) {
  std::string normal = Trim(version);
  if (normal.size() > 8) {
    normal.resize(8);
  }
  while (normal.size() < 8) {
    normal.insert(normal.begin(), '0');
  }
  return normal;
}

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
  if (!PathExists(path) || FileSizeOf(path, false) <= 0) {
    return true;
  }
  const std::string recordPath = RecordPathFor(path);
  if (!PathExists(recordPath)) {
    return true;
  }
  try {
    const std::string recorded = Trim(IniFile(recordPath).ReadString(fileName_, kVersionKey, ""));
    if (recorded.empty()) {
      return true;
    }
    return NormaliseVersion(recorded) < NormaliseVersion(softVer_);
  } catch (const std::exception&) {
    return true;
  }
}

void TQxStoreFile::ExtractTo(const std::string& path) {
  TrimFileNameOrRaise();
  const std::string folder = WithTrailingSlash(FolderOfPath(path));
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) {
    std::filesystem::create_directories(folder, ignored);  // a failure surfaces when saving
    PumpMessages();
  }
  if (!DeleteFileRetry(path, false, 3)) {
    throw Error("文件删除失败!" + path);
  }
  const std::vector<std::uint8_t> bytes = Unpack(fileData_);
  SaveFile(path, bytes);
  // Programs are carried too; they must stay runnable once written out.
  if (LooksExecutable(bytes)) {
    chmod(path.c_str(), 0755);
  }
  IniFile(RecordPathFor(path)).WriteString(fileName_, kVersionKey, NormaliseVersion(softVer_));
  PumpMessages();
}

}  // namespace pagefold
