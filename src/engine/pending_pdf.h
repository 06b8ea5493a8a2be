#pragma once

#include <string>

namespace pagefold {

// A PDF written under a temporary name in its target's folder and renamed to the target only
// once it is complete, so that a killed or failed run never leaves a partial PDF under the name
// people archive. The temporary name carries the process id: ".<name>.pagefold-<pid>.part".
class PendingPdf {
 public:
  // Removes the temporary files that ended runs left for the same target.
  explicit PendingPdf(std::string target);
  // Removes the temporary file unless it was committed.
  ~PendingPdf();
  PendingPdf(const PendingPdf&) = delete;
  PendingPdf& operator=(const PendingPdf&) = delete;

  // Where the document is written.
  const std::string& Path() const { return temporary_; }
  // Renames the finished document over the target; raises "PDF文件保存失败!" + target + the
  // system's reason.
  void Commit();

  // The temporary name of `target` for the process `processId`.
  static std::string TemporaryNameFor(const std::string& target, long processId);

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace pagefold
