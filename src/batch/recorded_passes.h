#pragma once

#include <time.h>

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <utility>

namespace pagefold {

// The PDFs that earlier runs recorded as passed in their pass logs: an entry whose
// "转换后:" + PDF line is followed by the PDF's " 大小:" line and "处理结果:合格", or a line
// "已完成,跳过:" + PDF of a resumed run. Paths are kept as the logs show them, each with the time
// its log was last written.
class RecordedPasses {
 public:
  // Every pass log of the log folder `folder` (ending in "/"): the usual one and those of runs
  // that wrote a pair named with their process id. A folder or log that cannot be read adds
  // nothing.
  static RecordedPasses Read(const std::string& folder);

  // Adds the entries of one pass log, CR LF or LF line ends, last written at `written`.
  void AddLog(std::istream& log, const timespec& written);

  // Whether `pdfPath`, `size` bytes long and last changed at `modified`, was recorded as passed
  // at that size, or as left alone by a resumed run, in a log written since: a PDF changed after
  // every log that names it was made again by a run whose verdict is not on record.
  bool Passed(const std::string& pdfPath, std::uintmax_t size, const timespec& modified) const;

 private:
  // By logged path and size, and by logged path: the latest time a log naming it was written.
  std::map<std::pair<std::string, std::uintmax_t>, timespec> converted_;
  std::map<std::string, timespec> skipped_;
};

}  // namespace pagefold
