#pragma once

#include <string>
#include <vector>

#include "batch/progress_window.h"

namespace pagefold {

enum class PathKindResult { Missing = 0, File = 1, Folder = 2 };

// What is at the path (blanks trimmed): nothing, a file, or a folder.
PathKindResult PathKind(const std::string& path);

// Fills `list` with the full paths of the files under `root` and all its sub-folders whose
// names match `patterns`, leaving out system clutter. A sub-folder's files enter the list where
// the sub-folder stands among its siblings; entries are taken in name order, ignoring ASCII case.
// The progress window counts the files found while the scan runs.
void ScanFolder(const std::string& root, std::vector<std::string>& list,
                const std::string& patterns, ProgressWindow& progress);

}  // namespace pagefold
