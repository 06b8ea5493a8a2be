#include "batch/conversion_driver.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>

#include "batch/folder_scan.h"
#include "batch/run_selection.h"
#include "engine/image_to_pdf.h"
#include "ocr/environment_check.h"
#include "platform/keep_awake.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/files.h"
#include "util/local_time.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/run_control.h"

namespace pagefold {

struct ConversionDriver::RunState {
  std::vector<std::string> passLines;  // what the pass log shows, also written to its file
  std::vector<std::string> failLines;
  int errors = 0;
  int notPassed = 0;
  int convertedBefore = 0;  // left alone by a resumed run
  std::size_t imageCount = 0;
  // Converted, failed or found converted before; the image cut short by a stop is not counted.
  std::size_t imagesDone = 0;
  bool stopped = false;
  RunSelection selection;
  std::set<FileIdentity> sources;  // the run's images, which no PDF may replace
  std::set<FileIdentity> written;  // the PDFs this run has made, which no later image may replace
  std::chrono::steady_clock::time_point logsSaved;
};

namespace {

constexpr const char* kImageHeaderTail = ".* * * * * * * * * * ";
// The log files are brought up to date this often during a run, so that a run that is killed
// still leaves its record up to the last few images.
constexpr auto kLogSaveInterval = std::chrono::seconds(1);

// Written whole under a name of this process's and then renamed, so that runs ending at the same
// time leave one complete log each rather than a mixture.
void WriteLogFile(const std::string& path, const std::vector<std::string>& lines) {
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) {
    out << line << "\r\n";
  }
  out.close();
  if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw Error("日志文件保存失败!" + path);
  }
}

// Guards against a second run while one is in progress.
class RunningFlag {
 public:
  explicit RunningFlag(std::atomic<bool>& flag) : flag_(flag) {}
  ~RunningFlag() {
    if (taken_) {
      flag_ = false;
    }
  }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

  bool Take() {
    bool expected = false;
    taken_ = flag_.compare_exchange_strong(expected, true);
    return taken_;
  }

 private:
  std::atomic<bool>& flag_;
  bool taken_ = false;
};

}  // namespace

std::string LogTimestamp() {
  return FormatLocalTime("%Y-%m-%d %H:%M:%S");
}

std::string MirroredOutputFolder(const std::string& imagePath, const std::string& root,
                                 const std::string& outputFolder) {
  const std::string folder = FolderOfPath(imagePath);
  // Only the leading root is replaced: a sub-folder that repeats the root's name stays as it is.
  if (folder.size() >= root.size() &&
      AsciiLower(folder.substr(0, root.size())) == AsciiLower(root)) {
    return outputFolder + folder.substr(root.size());
  }
  return folder;
}

ConversionDriver::ConversionDriver(RunView& view, ProgressWindow& progress, ToolDeployment& tools,
                                   std::string logFolder)
    : view_(view), progress_(progress), tools_(tools), logFolder_(std::move(logFolder)) {}

void ConversionDriver::RunConversion(bool single, const std::string& inputPath,
                                     const std::string& outputFolder,
                                     const RunSelection& selection) {
  RunningFlag running(running_);
  if (!running.Take()) {
    view_.ShowNotice("正在处理,请等待当前任务完成!");
    return;
  }
  // A stop asked for while the run was being started holds; the next run starts afresh.
  const struct StopReset {
    std::atomic<bool>& stop;
    ~StopReset() { stop = false; }
  } stopReset{control_.stopRequested};
  control_.itemProgress = [this](double done) { view_.SetItemProgress(done); };
  const ScopedRunControl scopedControl(control_);
  // The choices that govern the run as a whole; each image reads its own options later.
  const ConversionOptions runOptions = view_.ReadOptions();
  // Two-layer output needs working recognition; it is proved before anything else changes.
  if (runOptions.TwoLayerPdf &&
      !CheckOcrEnvironment(tools_.DeployOcrHelper(), std::u16string(), true)) {
    view_.ShowNotice("OCR环境检查失败!");
    return;
  }
  const KeepAwake keepAwake("pagefold converts images");

  view_.ClearLogs();
  view_.ShowLogPage(LogPage::Pass);
  RunState run;
  run.selection = selection;
  const auto pass = [&](const std::string& line) {
    run.passLines.push_back(line);
    view_.AppendPassLog(line);
  };

  try {
    const std::string root = single ? FolderOfPath(inputPath) : WithTrailingSlash(inputPath);
    pass((single ? "处理文件:" : "处理目录:") + inputPath);
    pass("输出目录:" + outputFolder);
    std::vector<std::string> images;
    if (single) {
      images.push_back(inputPath);
    } else {
      view_.SetStatus("正在检索目录,请稍等......" + root);
      PumpMessages();
      ScanFolder(root, images, runOptions.FilePatterns, progress_);
    }
    pass("共" + std::to_string(images.size()) + "个图像");
    for (const std::string& image : images) {
      if (const std::optional<FileIdentity> identity = IdentityOf(image)) {
        run.sources.insert(*identity);
      }
    }
    const bool noneListed = images.empty();
    if (selection.shard) {
      images = ImagesOfShard(images, root, *selection.shard);
      pass("分片:" + std::to_string(selection.shard->index) + "/" +
           std::to_string(selection.shard->count) + ",本分片" + std::to_string(images.size()) +
           "个图像");
    }
    if (noneListed) {
      view_.ShowNotice("图像个数为0,请检查!" + root);
    } else {
      SaveLogsSoFar(run);
      view_.SetProgressMaximum(static_cast<int>(images.size()));
      view_.SetProgressPosition(0);
      PumpMessages();
      run.imageCount = images.size();
      for (std::size_t i = 0; i < images.size() && !run.stopped; ++i) {
        if (StopRequested()) {
          run.stopped = true;
          break;
        }
        StartItemProgress();
        view_.SetStatus("正在处理,请稍等......" + FileNameOf(images[i], true));
        view_.SetProgressPosition(static_cast<int>(i + 1));
        PumpMessages();
        const std::string outputOfImage = MirroredOutputFolder(images[i], root, outputFolder);
        ConvertOne(run, static_cast<int>(i + 1), images[i], outputOfImage);
        if (std::chrono::steady_clock::now() - run.logsSaved >= kLogSaveInterval) {
          SaveLogsSoFar(run);
        }
      }
    }
  } catch (const RunStopped&) {
    run.stopped = true;  // during the folder scan
  } catch (...) {
    Finish(run);
    throw;
  }
  Finish(run);
}

void ConversionDriver::ConvertOne(RunState& run, int number, const std::string& image,
                                  const std::string& outputFolder) {
  const std::string header = LogTimestamp() + " " + std::to_string(number) + kImageHeaderTail;
  FileLog log;
  try {
    log.push_back(header);
    const std::string pdfPath = outputFolder + FileNameOf(image, false) + ".pdf";
    if (const std::optional<FileIdentity> existing = IdentityOf(pdfPath)) {
      if (run.sources.contains(*existing)) {
        throw Error("输出文件是本次处理的源图像,不能覆盖!" + pdfPath);
      }
      if (run.written.contains(*existing)) {
        throw Error("输出文件与本次处理的另一图像的输出重名,不能覆盖!" + pdfPath);
      }
    }
    if (run.selection.resume && ConvertedBefore(image, pdfPath)) {
      NoteWritten(run, pdfPath);
      ++run.convertedBefore;
      ++run.imagesDone;
      for (const std::string& line : {header, "已完成,跳过:" + pdfPath}) {
        run.passLines.push_back(line);
        view_.AppendPassLog(line);
      }
      return;
    }
    const ConversionOptions options = view_.ReadOptions();
    const std::string ocrHelperPath = tools_.DeployOcrHelper();
    bool passed = false;
    try {
      passed = ConvertImageToPdf(tools_, tools_.Jbig2EncoderPath(), ocrHelperPath, image, pdfPath,
                                 options, &log);
    } catch (...) {
      NoteWritten(run, pdfPath);
      throw;
    }
    NoteWritten(run, pdfPath);
    if (!passed) {
      ++run.notPassed;
    }
    ++run.imagesDone;
    for (const std::string& line : log) {
      (passed ? run.passLines : run.failLines).push_back(line);
      passed ? view_.AppendPassLog(line) : view_.AppendFailLog(line);
    }
  } catch (const RunStopped& stop) {
    // Not a fault of the image: it is left as it was, for the next run.
    run.stopped = true;
    for (const std::string& line : {header, std::string(stop.what()) + " " + image}) {
      run.passLines.push_back(line);
      view_.AppendPassLog(line);
    }
  } catch (...) {
    ++run.imagesDone;
    ++run.errors;
    const std::string lines[] = {
        header,
        MessageOf(std::current_exception()) + " " + image +
            " 大小:" + std::to_string(FileSizeOf(image, true)),
        "----------",
    };
    for (const std::string& line : lines) {
      run.failLines.push_back(line);
      view_.AppendFailLog(line);
    }
  }
}

void ConversionDriver::NoteWritten(RunState& run, const std::string& pdfPath) {
  if (const std::optional<FileIdentity> identity = IdentityOf(pdfPath)) {
    run.written.insert(*identity);
  }
}

void ConversionDriver::SaveLogs(RunState& run) {
  WriteLogFile(logFolder_ + kPassLogName, run.passLines);
  WriteLogFile(logFolder_ + kFailLogName, run.failLines);
  run.logsSaved = std::chrono::steady_clock::now();
}

void ConversionDriver::SaveLogsSoFar(RunState& run) {
  try {
    SaveLogs(run);
  } catch (const Error&) {
    // The final save at the end of the run reports a log folder that cannot be written.
    run.logsSaved = std::chrono::steady_clock::now();
  }
}

void ConversionDriver::Finish(RunState& run) {
  const std::string title = run.stopped ? "处理已停止!" : "处理完毕!";
  std::string detail;
  if (run.errors > 0) {
    detail = "其中有" + std::to_string(run.errors) + "个错误";
  }
  if (run.notPassed > 0) {
    detail += (detail.empty() ? "" : ",") + std::string("其中有") + std::to_string(run.notPassed) +
              "个不合格";
  }
  if (run.convertedBefore > 0) {
    detail += (detail.empty() ? "" : ",") + std::string("其中有") +
              std::to_string(run.convertedBefore) + "个已完成";
  }
  // A run stopped while its folder was still being searched has no count to give.
  const std::string done = run.stopped && run.imageCount > 0
                               ? "已处理" + std::to_string(run.imagesDone) + "个图像,共" +
                                     std::to_string(run.imageCount) + "个" +
                                     (detail.empty() ? "" : ",")
                               : "";
  const std::string summary = LogTimestamp() + " " + title + done + detail;
  run.passLines.push_back(summary);
  view_.AppendPassLog(summary);
  SaveLogs(run);
  view_.ShowNotice(title + done + detail);
  view_.ResetStatus();
  view_.SetProgressPosition(0);
  view_.ShowLogPage(run.errors + run.notPassed == 0 ? LogPage::Pass : LogPage::Fail);
}

}  // namespace pagefold
