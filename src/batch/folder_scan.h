#pragma once

#include <set>
#include <string>
#include <vector>

#include "batch/progress_window.h"
#include "util/files.h"

namespace pagefold {

enum class PathKindResult { Missing = 0, File = 1, Folder = 2 };

// What is at the path (blanks trimmed): nothing, a file, or a folder.
PathKindResult PathKind(const std::string& path);

// A folder whose files could not all be listed, and the system's error number: it cannot be
// opened (no permission, a path beyond the system's limit, ...), its entries cannot be read, or
// what its entries are cannot be told.
struct UnscannedFolder {
  std::string folder;
  int error = 0;
  bool operator==(const UnscannedFolder&) const = default;
};

// Fills `list` with the full paths of the regular files (or links to them) under `root` and all
// its sub-folders whose names match `patterns`, leaving out system clutter; pipes, sockets and
// devices are never listed, nor opened. A sub-folder's files enter the list where the sub-folder
// stands among its siblings; entries are taken in name order, ignoring ASCII case. Sub-folders
// that are one of `leftOut`, by whatever path they are reached, are not walked; the root itself
// always is. The progress window counts the files found while the scan runs.
// Returns the folders that could not be scanned, in the order met. A root that does not exist
// gives an empty list and nothing else.
std::vector<UnscannedFolder> ScanFolder(const std::string& root, std::vector<std::string>& list,
                                        const std::string& patterns, ProgressWindow& progress,
                                        const std::set<FileIdentity>& leftOut = {});

}  // namespace pagefold
