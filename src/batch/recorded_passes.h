#pragma once

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <utility>

namespace pagefold {

// The PDFs that earlier runs recorded as passed in their pass logs: an entry whose
// "转换后:" + PDF line is followed by the PDF's " 大小:" line and "处理结果:合格", or a line
// "已完成,跳过:" + PDF of a resumed run. Paths are kept as the logs show them.
class RecordedPasses {
 public:
  // Every pass log of the log folder `folder` (ending in "/"): the usual one and those of runs
  // that wrote a pair named with their process id. A folder or log that cannot be read adds
  // nothing.
  static RecordedPasses Read(const std::string& folder);

  // Adds the entries of one pass log, CR LF or LF line ends.
  void AddLog(std::istream& log);

  // Whether `pdfPath` was recorded as passed at `size` bytes, or as left alone by a resumed run.
  bool Passed(const std::string& pdfPath, std::uintmax_t size) const;

 private:
  std::set<std::pair<std::string, std::uintmax_t>> converted_;  // logged path, size in the log
  std::set<std::string> skipped_;
};

}  // namespace pagefold
