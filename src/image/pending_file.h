#pragma once

#include <string>

namespace pagefold {

// A file written under a temporary name beside its target and renamed over the target only when
// complete: a failed write leaves no partial file, and an existing target is replaced in one
// step. The temporary name lives in the target's folder because a rename across file systems
// is not atomic (and fails).
class PendingFile {
 public:
  // Reserves a fresh, empty temporary file; raises ImageWriteError when the folder is missing
  // or not writable.
  explicit PendingFile(std::string target);
  // Removes the temporary file unless it was committed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Where the writer puts the content.
  const std::string& Path() const { return temporary_; }
  // Starts the content as a copy of the target, for writers that add to an existing file.
  void CopyFromTarget() const;
  // Renames the temporary file over the target; raises ImageWriteError on failure.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace pagefold
