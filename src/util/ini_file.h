#pragma once

#include <string>
#include <string_view>

namespace pagefold {

// An INI file read and written the way the Windows private-profile functions do it: section and
// key names compare without regard to ASCII case, a missing file, section or key gives the
// default, and every write goes straight to disk, creating the file when needed. Lines the
// class does not understand are kept as they are.
class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Raise Error("INI文件写入失败!" + path) when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::string path_;
};

}  // namespace pagefold
