#pragma once

#include <string>
#include <vector>

#include "batch/progress_window.h"
#include "batch/run_view.h"

namespace pagefold {

class ToolDeployment;

// Carries out conversion runs: one image file, or every matching image of a folder tree, into
// an output folder that mirrors the input's sub-folders. Every result goes into the pass or the
// fail log; at the end both logs are written as text files into the log folder and the outcome
// is announced.
class ConversionDriver {
 public:
  ConversionDriver(RunView& view, ProgressWindow& progress, ToolDeployment& tools,
                   std::string logFolder);

  // `inputPath` is the image file (single) or the folder; `outputFolder` ends in "/". A run asked
  // for while another is in progress is refused with a notice.
  void RunConversion(bool single, const std::string& inputPath, const std::string& outputFolder);

  bool Running() const { return running_; }

  static constexpr const char* kPassLogName = "处理日志_合格.txt";
  static constexpr const char* kFailLogName = "处理日志_不合格.txt";

 private:
  struct RunState;

  void ConvertOne(RunState& run, int number, const std::string& image,
                  const std::string& outputFolder);
  static void NoteWritten(RunState& run, const std::string& pdfPath);
  void SaveLogs(RunState& run);
  void SaveLogsSoFar(RunState& run);
  void Finish(RunState& run);

  RunView& view_;
  ProgressWindow& progress_;
  ToolDeployment& tools_;
  std::string logFolder_;
  bool running_ = false;
};

// The local time as "yyyy-MM-dd hh:nn:ss", 24-hour clock.
std::string LogTimestamp();

// The output folder of an image: its folder with the leading root replaced by the output folder.
std::string MirroredOutputFolder(const std::string& imagePath, const std::string& root,
                                 const std::string& outputFolder);

}  // namespace pagefold
