#include "batch/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "batch/patterns.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/run_control.h"

namespace pagefold {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

constexpr const char* kSearchCaption = "正在检索,请稍等......";

// Names in the order a person expects to see them, the same on every file system.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  UniqueDir dir(opendir(folder.c_str()));
  if (!dir) {
    return names;
  }
  while (const dirent* entry = readdir(dir.get())) {
    names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string lowerA = AsciiLower(a);
    const std::string lowerB = AsciiLower(b);
    return lowerA != lowerB ? lowerA < lowerB : a < b;
  });
  return names;
}

bool IsClutterEntry(const std::string& name, const std::string& fullPath) {
  if (name == "." || name == "..") {
    return true;
  }
  const std::string lowerPath = AsciiLower(fullPath);
  return lowerPath.find("$recycle.bin") != std::string::npos ||
         lowerPath.find("system volume information") != std::string::npos;
}

bool IsClutterFile(const std::string& name) {
  const std::string lower = AsciiLower(name);
  return lower == "thumbs.db" || lower == "desktop.ini" || lower == "vssver.scc" ||
         name.rfind("~$", 0) == 0;
}

std::string FoundText(std::size_t count) {
  return "已检索到" + std::to_string(count) + "个文件";
}

class Scan {
 public:
  Scan(std::vector<std::string>& list, const std::string& patterns, ProgressWindow& progress)
      : list_(list), patterns_(patterns), progress_(progress) {}

  void Folder(const std::string& path, bool topLevel) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return;
    }
    // A linked folder that leads back up the tree would otherwise be walked forever.
    if (!visited_.insert({info.st_dev, info.st_ino}).second) {
      return;
    }
    const std::string folder = WithTrailingSlash(path);
    const std::vector<std::string> names = FolderEntries(folder);
    if (names.empty()) {
      return;
    }
    if (topLevel) {
      progress_.ShowWaitWindow(kSearchCaption + folder, FoundText(list_.size()));
      try {
        Entries(folder, names);
      } catch (...) {
        progress_.CloseProgress();
        throw;
      }
      progress_.CloseProgress();
    } else {
      progress_.SetProgressCaption(kSearchCaption + folder);
      Entries(folder, names);
    }
  }

 private:
  void Entries(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      PumpMessages();
      ThrowIfStopRequested();
      const std::string fullPath = folder + name;
      if (IsClutterEntry(name, fullPath)) {
        continue;
      }
      const PathKindResult kind = PathKind(fullPath);
      if (kind == PathKindResult::Folder) {
        Folder(fullPath, false);
        continue;
      }
      if (kind == PathKindResult::Missing || IsClutterFile(name) ||
          !MatchesPatterns(name, patterns_)) {
        continue;
      }
      list_.push_back(fullPath);
      progress_.SetProgressDetail(FoundText(list_.size()));
    }
  }

  std::vector<std::string>& list_;
  const std::string& patterns_;
  ProgressWindow& progress_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

PathKindResult PathKind(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return PathKindResult::Missing;
  }
  return S_ISDIR(info.st_mode) ? PathKindResult::Folder : PathKindResult::File;
}

void ScanFolder(const std::string& root, std::vector<std::string>& list,
                const std::string& patterns, ProgressWindow& progress) {
  list.clear();
  Scan(list, patterns, progress).Folder(root, true);
}

}  // namespace pagefold
