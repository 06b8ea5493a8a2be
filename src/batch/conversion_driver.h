#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "batch/log_files.h"
#include "batch/progress_window.h"
#include "batch/run_selection.h"
#include "batch/run_view.h"
#include "util/run_control.h"

namespace pagefold {

class ToolDeployment;
struct UnscannedFolder;

// Carries out conversion runs: one image file, or every matching image of a folder tree, into
// an output folder that mirrors the input's sub-folders. Every result goes into the pass or the
// fail log, shown on the view and appended to its text file in the log folder as it is filed;
// at the end the outcome is announced.
class ConversionDriver {
 public:
  ConversionDriver(RunView& view, ProgressWindow& progress, ToolDeployment& tools,
                   std::string logFolder);

  // `inputPath` is the image file (single) or the folder; `outputFolder` ends in "/". A run asked
  // for while another is in progress is refused with a notice. Runs on the calling thread; the
  // view and the progress window are called from it. `selection` narrows the listed images to
  // those this run converts. Raises Error ("日志文件保存失败!" + path + reason) before anything
  // is done when the log folder takes no log file.
  void RunConversion(bool single, const std::string& inputPath, const std::string& outputFolder,
                     const RunSelection& selection = {});

  // How many images of a run are converted side by side (at least 1, the default). The results
  // are still taken in list order on the calling thread: logs, PDFs and the refusals of names
  // that clash are the same whatever the count. Takes effect with the next run.
  void SetWorkerCount(int count) { workerCount_ = count < 1 ? 1 : count; }

  bool Running() const { return running_.load(); }
  // Asks the run in progress, or one being started on another thread, to end: it stops after the
  // current image, or within it where the image's conversion can end cleanly, and finishes as
  // usual with its logs written and a summary that says it was stopped.
  void RequestStop() { control_.stopRequested = true; }

  static constexpr const char* kPassLogName = LogFilePair::kPassLogName;
  static constexpr const char* kFailLogName = LogFilePair::kFailLogName;

 private:
  struct RunState;
  struct ImageJob;
  struct ImageResult;

  // What an image is converted with, read on the calling thread before its conversion starts;
  // an image refused before that carries the reason instead.
  ImageJob PrepareImage(const RunState& run, int number, const std::string& image,
                        const std::string& outputFolder);
  // Runs on any thread: on a worker's of the pool as well as on the calling one.
  static ImageResult ConvertImage(ToolDeployment& tools, const ImageJob& job);
  // Files an image's entry and appends it to the log files.
  void FileResult(RunState& run, const ImageJob& job, const ImageResult& result);
  void FileConversion(RunState& run, const ImageJob& job, const ImageResult& result);
  void FileUnscannedFolder(RunState& run, const UnscannedFolder& unscanned);
  void ConvertInParallel(RunState& run, const std::vector<std::string>& images,
                         const std::string& root, const std::string& outputFolder, int workers);
  void Finish(RunState& run);

  RunView& view_;
  ProgressWindow& progress_;
  ToolDeployment& tools_;
  std::string logFolder_;
  std::atomic<bool> running_ = false;
  RunControl control_;
  int workerCount_ = 1;
};

// The local time as "yyyy-MM-dd hh:nn:ss", 24-hour clock.
std::string LogTimestamp();

// The output folder of an image: its folder with the leading root replaced by the output folder.
std::string MirroredOutputFolder(const std::string& imagePath, const std::string& root,
                                 const std::string& outputFolder);

}  // namespace pagefold
