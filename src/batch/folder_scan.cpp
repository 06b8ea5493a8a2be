/*
 * Walks a folder tree depth first and collects the paths of regular files whose names match the
 * patterns. ReadFolder lists one folder's entries, sorted and sorted into folders and files by
 * their attributes. Scan::Root starts the walk, Folder skips folders already visited and reads the
 * listing, and Entries descends into sub-folders in that sorted order while appending matching
 * files, so the list follows the sorted tree. The progress window is opened around the top-level
 * folder only and is closed even when an exception unwinds the walk. Folders that could not be
 * fully read are returned with their error numbers.
 */
#include "batch/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "batch/patterns.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/run_control.h"

namespace pagefold {
namespace {

// Closes the directory stream on every return from ReadFolder and on any exception thrown inside
// its loop.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

constexpr const char* kSearchCaption = "正在检索,请稍等......";

// Leaves out the dot entries and any path containing a recycle-bin or system-volume folder name,
// compared ignoring ASCII case; as a substring match on the full path, it also drops everything
// beneath such a folder.
bool IsClutterEntry(const std::string& name, const std::string& fullPath) {
  if (name == "." || name == "..") {
    return true;
  }
  const std::string lowerPath = AsciiLower(fullPath);
  return lowerPath.find("$recycle.bin") != std::string::npos ||
         lowerPath.find("system volume information") != std::string::npos;
}

// These file names are dropped whatever the patterns are: three names in any ASCII case, and names
// starting with "~$", which is checked on the name as it is.
bool IsClutterFile(const std::string& name) {
  const std::string lower = AsciiLower(name);
  return lower == "thumbs.db" || lower == "desktop.ini" || lower == "vssver.scc" ||
         name.rfind("~$", 0) == 0;
}

std::string FoundText(std::size_t count) {
  return "已检索到" + std::to_string(count) + "个文件";
}

struct FolderEntry {
  std::string name;
  bool isFolder = false;  // otherwise a regular file
  FileIdentity identity;
};

struct FolderListing {
  bool opened = false;
  int error = 0;  // the folder could not be opened, or not all its entries read and told
  std::vector<FolderEntry> entries;
};

// The folders and regular files in `folder`, links followed, clutter left out, in the order a
// person expects to see them, the same on every file system. What an entry is comes from its
// attributes alone, so a pipe or a device is never opened.
FolderListing ReadFolder(const std::string& folder) {
  FolderListing listing;
  const UniqueDir dir(opendir(folder.c_str()));
  if (!dir) {
    // errno is kept at once, before any other call can change it; opened stays false, so the
    // caller records the error and skips the folder.
    listing.error = errno;
    return listing;
  }
  listing.opened = true;
  for (;;) {
    // Pumping messages and checking for a stop on each entry lets a very large folder be
    // interrupted while it is still being read.
    PumpMessages();
    ThrowIfStopRequested();
    // readdir returns null both at the end and on error, and only errno tells them apart, so errno
    // must be cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        listing.error = errno;
      }
      break;
    }
    const std::string name = entry->d_name;
    if (IsClutterEntry(name, folder + name)) {
      continue;
    }
    struct stat info {};
    // Flags 0 make fstatat follow links, so a link is classified by its target; the lookup goes
    // through the open directory's descriptor.
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0) {
      // A link that leads nowhere, or an entry removed since it was read, holds nothing to scan.
      if (errno != ENOENT) {
        listing.error = errno;
      }
      continue;
    }
    if (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) {
      listing.entries.push_back({name, S_ISDIR(info.st_mode), {info.st_dev, info.st_ino}});
    }
  }
  // Names are ordered by their lower-cased form, and by raw bytes when they differ only in case,
  // giving one fixed order: "B.jpg" comes before "b.jpg" ('B' is 0x42, 'b' is 0x62), and both come
  // before "c.jpg".
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) {
              const std::string lowerA = AsciiLower(a.name);
              const std::string lowerB = AsciiLower(b.name);
              return lowerA != lowerB ? lowerA < lowerB : a.name < b.name;
            });
  return listing;
}

// Holds references to ScanFolder's arguments, so it must not outlive that call; visited_ and
// unscanned_ belong to one walk.
class Scan {
 public:
  Scan(std::vector<std::string>& list, const std::string& patterns, ProgressWindow& progress,
       const std::set<FileIdentity>& leftOut)
      : list_(list), patterns_(patterns), progress_(progress), leftOut_(leftOut) {}

  void Root(const std::string& path) {
    struct stat info {};
    // A missing root, or one with a non-folder part in its path, is simply nothing to scan; other
    // stat failures are reported against the root. A root that is a file lists nothing.
    if (stat(path.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        unscanned_.push_back({WithTrailingSlash(path), errno});
      }
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      Folder(path, {info.st_dev, info.st_ino}, true);
    }
  }

  std::vector<UnscannedFolder> Unscanned() && { return std::move(unscanned_); }

 private:
  // Identity is device plus inode, so a folder reached by two paths is walked only once, under the
  // first path met in sorted order.
  void Folder(const std::string& path, const FileIdentity& identity, bool topLevel) {
    // A linked folder that leads back up the tree would otherwise be walked forever.
    if (!visited_.insert(identity).second) {
      return;
    }
    const std::string folder = WithTrailingSlash(path);
    const FolderListing listing = ReadFolder(folder);
    // A folder that opened but could not be read to the end is reported and still scanned with the
    // entries it did list.
    if (listing.error != 0) {
      unscanned_.push_back({folder, listing.error});
    }
    if (!listing.opened) {
      return;
    }
    // Only the root's call opens and closes the window; deeper calls just change its caption, so
    // it stays open for the whole walk.
    if (topLevel) {
      progress_.ShowWaitWindow(kSearchCaption + folder, FoundText(list_.size()));
      try {
        Entries(folder, listing.entries);
      } catch (...) {
        progress_.CloseProgress();
        throw;
      }
      progress_.CloseProgress();
    } else {
      progress_.SetProgressCaption(kSearchCaption + folder);
      Entries(folder, listing.entries);
    }
  }

  void Entries(const std::string& folder, const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
      const std::string fullPath = folder + entry.name;
      if (entry.isFolder) {
        // leftOut is checked only when descending, so the root is walked even when it is in the
        // set.
        if (!leftOut_.contains(entry.identity)) {
          Folder(fullPath, entry.identity, false);
        }
        continue;
      }
      if (IsClutterFile(entry.name) || !MatchesPatterns(entry.name, patterns_)) {
        continue;
      }
      list_.push_back(fullPath);
      progress_.SetProgressDetail(FoundText(list_.size()));
    }
  }

  std::vector<std::string>& list_;
  const std::string& patterns_;
  ProgressWindow& progress_;
  const std::set<FileIdentity>& leftOut_;
  std::set<FileIdentity> visited_;
  std::vector<UnscannedFolder> unscanned_;
};

}  // namespace

// stat follows links; any failure, not only a missing path, gives Missing, and anything that is
// not a folder, a device included, gives File.
PathKindResult PathKind(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    return PathKindResult::Missing;
  }
  return S_ISDIR(info.st_mode) ? PathKindResult::Folder : PathKindResult::File;
}

std::vector<UnscannedFolder> ScanFolder(const std::string& root, std::vector<std::string>& list,
                                        const std::string& patterns, ProgressWindow& progress,
                                        const std::set<FileIdentity>& leftOut) {
  // Clearing first means the list holds this scan's files only, even when the root turns out not
  // to exist.
  list.clear();
  Scan scan(list, patterns, progress, leftOut);
  scan.Root(root);
  return std::move(scan).Unscanned();
}

}  // namespace pagefold
