#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pagefold::testing {

// A chain of nested folders whose paths run beyond the system's path limit, so that paths alone
// can neither make nor remove it: it is made and removed through the open folders, one below
// the other.
class DeepFolders {
 public:
  // `depth` folders, each named `nameLength` times "d", below the existing folder `base` (with or
  // without its "/"), with an empty file named `deepestFile` in the deepest.
  DeepFolders(const std::string& base, int depth, std::size_t nameLength,
              const std::string& deepestFile)
      : base_(base.ends_with('/') ? base.substr(0, base.size() - 1) : base),
        name_(nameLength, 'd'),
        depth_(depth),
        deepestFile_(deepestFile) {
    int folder = open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth_ && folder >= 0; ++level) {
      const int next = mkdirat(folder, name_.c_str(), 0755) == 0
                           ? openat(folder, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
      close(folder);
      folder = next;
    }
    const int file = folder >= 0 ? openat(folder, deepestFile_.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                                 : -1;
    if (file < 0) {
      ADD_FAILURE() << "cannot make " << depth_ << " nested folders below " << base_;
    } else {
      close(file);
    }
    if (folder >= 0) {
      close(folder);
    }
  }

  ~DeepFolders() {
    std::vector<int> folders = {open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (static_cast<int>(folders.size()) <= depth_ && folders.back() >= 0) {
      folders.push_back(openat(folders.back(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (folders.back() >= 0) {
      unlinkat(folders.back(), deepestFile_.c_str(), 0);
    }
    for (std::size_t level = folders.size() - 1; level > 0; --level) {
      if (folders[level] >= 0) {
        close(folders[level]);
      }
      if (folders[level - 1] >= 0) {
        unlinkat(folders[level - 1], name_.c_str(), AT_REMOVEDIR);
      }
    }
    if (folders.front() >= 0) {
      close(folders.front());
    }
  }

  DeepFolders(const DeepFolders&) = delete;
  DeepFolders& operator=(const DeepFolders&) = delete;

  // The path of the folder at `level` (1 is the top one), ending in "/".
  std::string Folder(int level) const {
    std::string path = base_ + "/";
    for (int i = 0; i < level; ++i) {
      path += name_ + "/";
    }
    return path;
  }

  // The first level whose path is too long for the system to open.
  int FirstBeyondPathLimit() const {
    int level = 1;
    while (level < depth_ && Folder(level).size() < PATH_MAX) {
      ++level;
    }
    return level;
  }

 private:
  std::string base_;
  std::string name_;
  int depth_;
  std::string deepestFile_;
};

}  // namespace pagefold::testing
