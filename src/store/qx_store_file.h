#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pagefold {

// A file carried inside the program, compressed, with the name and version under which it is
// deployed. The stored data is a 4-byte little-endian uncompressed size N > 0 followed by one
// zlib stream that inflates to at least N bytes. The version is the SHA-256 of the file's
// content (tools/qxstore-pack), so any change of the carried file is a new version.
//
// Beside every deployed file, QxStoreFile.ini holds a section named after FileName whose key
// "ver" records the version that was written.
class TQxStoreFile {
 public:
  TQxStoreFile() = default;

  const std::string& DataFile() const { return dataFile_; }
  // Also names the deployed file.
  void SetDataFile(std::string name);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  // The content digest as 64 lower-case hexadecimal digits.
  const std::string& SoftVer() const { return softVer_; }
  void SetSoftVer(std::string version) { softVer_ = std::move(version); }
  // The permissions the deployed file gets: 0755 for a program, 0644 for a library.
  mode_t FileMode() const { return fileMode_; }
  void SetFileMode(mode_t mode) { fileMode_ = mode; }

  // The stored data as carried; it is not copied and must outlive this object.
  void SetFileData(std::span<const std::uint8_t> fileData) { fileData_ = fileData; }

  // False only when `path` is a regular file of the carried size whose recorded version and
  // content digest both equal SoftVer; a truncated, overwritten, older or newer copy must be
  // written again.
  bool NeedsUpdate(const std::string& path);

  // Writes the carried file to a temporary file in the folder of `path` (creating the folder as
  // MakeToolFolder does), flushes it to disk and renames it over `path`, then records its
  // version. A failure leaves what was at `path` untouched and raises Error with the path and
  // the system's reason.
  void ExtractTo(const std::string& path);

 private:
  void TrimFileNameOrRaise();

  std::string dataFile_;
  std::string fileName_;
  std::string softVer_;
  mode_t fileMode_ = 0644;
  std::span<const std::uint8_t> fileData_;
};

// The record file that sits beside deployed files.
inline constexpr std::string_view kVersionRecordName = "QxStoreFile.ini";

}  // namespace pagefold
