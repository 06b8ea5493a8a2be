#pragma once

#include <string>

// The folders where the dialogs last found or put files, kept in section [Folders] of the
// settings file (settings_persistence.h) so that the next dialog, also after a restart, opens
// there.
namespace pagefold::app {

enum class FolderKind {
  Image,  // images to convert or to gather into a TIFF, and folders of images
  Pdf,    // the folders the PDFs go to
  Tiff,   // the multi-page TIFF files written
};

// The folder kept for the kind, ending in "/"; the user's home folder when none is kept or the
// kept one no longer exists. An empty path means DefaultSettingsPath().
std::string LastFolder(const std::string& settingsPath, FolderKind kind);

// Keeps the folder for the kind. Raises when the settings file cannot be written.
void KeepLastFolder(const std::string& settingsPath, FolderKind kind, const std::string& folder);

}  // namespace pagefold::app
