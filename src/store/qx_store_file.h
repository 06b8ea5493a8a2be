#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pagefold {

// A file carried inside the program, compressed, with the name and version under which it is
// deployed. The stored data is a 4-byte little-endian uncompressed size N > 0 followed by one
// zlib stream that inflates to at least N bytes.
//
// Beside every deployed file, QxStoreFile.ini holds a section named after FileName whose key
// "ver" records the version that was written, so a later start can tell whether the copy on
// disk is current.
class TQxStoreFile {
 public:
  TQxStoreFile() = default;

  const std::string& DataFile() const { return dataFile_; }
  // Also names the deployed file.
  void SetDataFile(std::string name);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(std::string name) { fileName_ = std::move(name); }
  const std::string& SoftVer() const { return softVer_; }
  void SetSoftVer(std::string version) { softVer_ = std::move(version); }

  // The stored data as carried; it is not copied and must outlive this object.
  void SetFileData(std::span<const std::uint8_t> fileData) { fileData_ = fileData; }

  // True when the file at `path` is missing, empty, has no recorded version, or its recorded
  // version sorts below SoftVer; false for a copy as new or newer.
  bool NeedsUpdate(const std::string& path);

  // Writes the carried file to `path` (replacing what is there) and records its version.
  void ExtractTo(const std::string& path);

 private:
  void TrimFileNameOrRaise();

  std::string dataFile_;
  std::string fileName_;
  std::string softVer_ = "00000000";
  std::span<const std::uint8_t> fileData_;
};

// Versions are compared as 8 characters: trimmed, cut to 8, left-padded with "0".
std::string NormaliseVersion(std::string_view version);

// The record file that sits beside deployed files.
inline constexpr std::string_view kVersionRecordName = "QxStoreFile.ini";

}  // namespace pagefold
