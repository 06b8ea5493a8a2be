#pragma once

#include <string>

#include "util/unique_handles.h"

namespace pagefold {

// A PDF written under a temporary name in its target's folder and renamed to the target only
// once it is complete, so that a killed or failed run never leaves a partial PDF under the name
// people archive. The temporary name follows from the target alone, ".<name>.pagefold.part",
// so the file a killed run left for the same target is found by its name and used again. While
// the object lives it holds an advisory lock on the file: a run that finds the file locked
// knows another run, on this host or another, is writing the same PDF at this moment.
class PendingPdf {
 public:
  // Creates the temporary file, or takes over the one an ended run left. Raises
  // "PDF文件创建失败!" + target + " " + the reason when it cannot be created, is not a plain
  // file of this user's, or another run is writing it.
  explicit PendingPdf(std::string target);
  // Removes the temporary file unless it was committed.
  ~PendingPdf();
  PendingPdf(const PendingPdf&) = delete;
  PendingPdf& operator=(const PendingPdf&) = delete;

  // Where the document is written.
  const std::string& Path() const { return temporary_; }
  // Renames the finished document over the target; raises "PDF文件保存失败!" + target + the
  // reason.
  void Commit();

  // The temporary name of `target`: ".<name>.pagefold.part" in its folder, or, when that name
  // would be longer than a file name may be, a shortened name cut at a character boundary and
  // told apart by a digest of the whole name.
  static std::string TemporaryNameFor(const std::string& target);

 private:
  // True while the temporary name still leads to the file this object created and locked.
  bool NamesOwnFile() const;

  std::string target_;
  std::string temporary_;
  UniqueFd file_;
  bool committed_ = false;
};

}  // namespace pagefold
