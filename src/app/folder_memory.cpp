/*
 * Reads and writes the last-used folder of each FolderKind in the settings file's [Folders]
 * section, one key per kind. Each call opens the IniFile afresh, so every read sees the latest
 * write.
 */
#include "app/folder_memory.h"

#include <QDir>
#include <QFileInfo>

#include "app/settings_persistence.h"
#include "util/ini_file.h"
#include "util/path_text.h"

namespace pagefold::app {
namespace {

constexpr const char* kSection = "Folders";

const char* KeyOf(FolderKind kind) {
  switch (kind) {
    case FolderKind::Image:
      return "LastImageFolder";
    case FolderKind::Pdf:
      return "LastPdfFolder";
    case FolderKind::Tiff:
      return "LastTiffFolder";
  }
  // Reached only for a value outside the enum, which then shares the image key.
  return "LastImageFolder";
}

IniFile SettingsFile(const std::string& settingsPath) {
  return IniFile(settingsPath.empty() ? DefaultSettingsPath() : settingsPath);
}

}  // namespace

std::string LastFolder(const std::string& settingsPath, FolderKind kind) {
  const std::string kept = SettingsFile(settingsPath).ReadString(kSection, KeyOf(kind), "");
  // A kept folder that has since been deleted, or is now a file, falls back to the home folder.
  if (!kept.empty() && QFileInfo(QString::fromStdString(kept)).isDir()) {
    return WithTrailingSlash(kept);
  }
  return WithTrailingSlash(QDir::homePath().toStdString());
}

void KeepLastFolder(const std::string& settingsPath, FolderKind kind, const std::string& folder) {
  SettingsFile(settingsPath).WriteString(kSection, KeyOf(kind), WithTrailingSlash(folder));
}

}  // namespace pagefold::app
