#include "batch/conversion_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "batch/folder_scan.h"
#include "batch/log_files.h"
#include "batch/recorded_passes.h"
#include "batch/run_log.h"
#include "batch/run_selection.h"
#include "batch/worker_pool.h"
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
#include "util/system_reason.h"

namespace pagefold {

struct ConversionDriver::RunState {
  RunState(RunView& view, LogFilePair logFiles, RunSelection chosen, RecordedPasses passes)
      : log(view, std::move(logFiles)), selection(std::move(chosen)), recorded(std::move(passes)) {}

  RunLog log;
  int errors = 0;
  int notPassed = 0;
  int convertedBefore = 0;  // left alone by a resumed run
  std::size_t imageCount = 0;
  // Converted, failed or found converted before; the image cut short by a stop is not counted.
  std::size_t imagesDone = 0;
  bool stopped = false;
  RunSelection selection;
  RecordedPasses recorded;         // what earlier runs passed, read when the run resumes
  std::set<FileIdentity> sources;  // the run's images, which no PDF may replace
  std::set<FileIdentity> written;  // the PDFs this run has made, which no later image may replace
};

struct ConversionDriver::ImageJob {
  int number = 0;
  std::string image;
  std::string pdfPath;
  std::string header;
  ConversionOptions options;
  std::string encoderPath;
  std::string ocrHelperPath;
  std::exception_ptr refusal;    // raised before the conversion, which then does not run
  bool convertedBefore = false;  // a resumed run leaves its complete, newer PDF alone
};

struct ConversionDriver::ImageResult {
  FileLog log;
  bool passed = false;
  std::exception_ptr failure;
  std::optional<FileIdentity> written;  // the PDF as the conversion left it
};

namespace {

constexpr const char* kImageHeaderTail = ".* * * * * * * * * * ";

// How often the thread that takes a parallel run's results brings the progress up to date while
// it waits for them.
constexpr auto kResultPollInterval = std::chrono::milliseconds(100);

// Where the conversion on this worker reports its item's progress.
thread_local std::atomic<double>* imageProgress = nullptr;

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

  LogFilePair logFiles = LogFilePair::Claim(logFolder_);
  // The record of earlier runs is read before this run empties its own logs.
  RecordedPasses recorded = selection.resume ? RecordedPasses::Read(logFolder_) : RecordedPasses();
  logFiles.Start();
  const std::string ownLogFiles =
      logFiles.UsualNames()
          ? std::string()
          : FileNameOf(logFiles.PassPath(), true) + "," + FileNameOf(logFiles.FailPath(), true);
  view_.ClearLogs();
  view_.ShowLogPage(LogPage::Pass);
  RunState run(view_, std::move(logFiles), selection, std::move(recorded));
  const auto pass = [&](const std::string& line) { run.log.Pass(line); };

  try {
    const std::string root = single ? FolderOfPath(inputPath) : WithTrailingSlash(inputPath);
    pass((single ? "处理文件:" : "处理目录:") + inputPath);
    pass("输出目录:" + outputFolder);
    // Another run holds the usual pair: this one names its own.
    if (!ownLogFiles.empty()) {
      pass("日志文件:" + ownLogFiles);
    }
    std::vector<std::string> images;
    if (single) {
      images.push_back(inputPath);
    } else {
      view_.SetStatus("正在检索目录,请稍等......" + root);
      PumpMessages();
      // The run's own PDFs and logs are not among its images, however their folders are named.
      std::set<FileIdentity> leftOut;
      for (const std::string& folder : {outputFolder, logFolder_}) {
        if (const std::optional<FileIdentity> identity = IdentityOf(folder)) {
          leftOut.insert(*identity);
        }
      }
      for (const UnscannedFolder& unscanned :
           ScanFolder(root, images, runOptions.FilePatterns, progress_, leftOut)) {
        FileUnscannedFolder(run, unscanned);
      }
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
    run.log.Flush();
    if (noneListed) {
      view_.ShowNotice("图像个数为0,请检查!" + root);
    } else {
      view_.SetProgressMaximum(static_cast<int>(images.size()));
      view_.SetProgressPosition(0);
      PumpMessages();
      run.imageCount = images.size();
      const int workers = static_cast<int>(std::min<std::size_t>(workerCount_, images.size()));
      if (workers > 1) {
        ConvertInParallel(run, images, root, outputFolder, workers);
      } else {
        // A conversion that ended by a stop leaves the request set: the next turn ends the loop.
        for (std::size_t i = 0; i < images.size(); ++i) {
          if (StopRequested()) {
            run.stopped = true;
            break;
          }
          StartItemProgress();
          view_.SetStatus("正在处理,请稍等......" + FileNameOf(images[i], true));
          view_.SetProgressPosition(static_cast<int>(i + 1));
          PumpMessages();
          const std::string outputOfImage = MirroredOutputFolder(images[i], root, outputFolder);
          const ImageJob job = PrepareImage(run, static_cast<int>(i + 1), images[i], outputOfImage);
          FileResult(run, job, ConvertImage(tools_, job));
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

// A folder whose images may be missing from the run is an error of the run.
void ConversionDriver::FileUnscannedFolder(RunState& run, const UnscannedFolder& unscanned) {
  ++run.errors;
  run.log.Fail(LogTimestamp() + " 目录" + kImageHeaderTail);
  run.log.Fail("目录检索失败!" + unscanned.folder + " " + SystemReason(unscanned.error));
  run.log.Fail("----------");
  run.log.Flush();
}

ConversionDriver::ImageJob ConversionDriver::PrepareImage(const RunState& run, int number,
                                                          const std::string& image,
                                                          const std::string& outputFolder) {
  ImageJob job;
  job.number = number;
  job.image = image;
  job.header = LogTimestamp() + " " + std::to_string(number) + kImageHeaderTail;
  job.pdfPath = outputFolder + FileNameOf(image, false) + ".pdf";
  try {
    if (const std::optional<FileIdentity> existing = IdentityOf(job.pdfPath)) {
      if (run.sources.contains(*existing)) {
        throw Error("输出文件是本次处理的源图像,不能覆盖!" + job.pdfPath);
      }
      if (run.written.contains(*existing)) {
        throw Error("输出文件与本次处理的另一图像的输出重名,不能覆盖!" + job.pdfPath);
      }
    }
    if (run.selection.resume && ConvertedBefore(image, job.pdfPath, run.recorded)) {
      job.convertedBefore = true;
      return job;
    }
    job.options = view_.ReadOptions();
    job.ocrHelperPath = tools_.DeployOcrHelper();
    job.encoderPath = tools_.Jbig2EncoderPath();
  } catch (...) {
    job.refusal = std::current_exception();
  }
  return job;
}

ConversionDriver::ImageResult ConversionDriver::ConvertImage(ToolDeployment& tools,
                                                             const ImageJob& job) {
  ImageResult result;
  if (job.refusal) {
    result.failure = job.refusal;
    return result;
  }
  if (job.convertedBefore) {
    result.written = IdentityOf(job.pdfPath);
    return result;
  }
  result.log.push_back(job.header);
  try {
    result.passed = ConvertImageToPdf(tools, job.encoderPath, job.ocrHelperPath, job.image,
                                      job.pdfPath, job.options, &result.log);
  } catch (...) {
    result.failure = std::current_exception();
  }
  result.written = IdentityOf(job.pdfPath);
  return result;
}

void ConversionDriver::FileResult(RunState& run, const ImageJob& job, const ImageResult& result) {
  if (result.written) {
    run.written.insert(*result.written);
  }
  if (job.convertedBefore) {
    ++run.convertedBefore;
    ++run.imagesDone;
    run.log.Pass(job.header);
    run.log.Pass("已完成,跳过:" + job.pdfPath);
  } else {
    FileConversion(run, job, result);
  }
  // Each entry reaches the files as it is filed: a killed run leaves its record up to here.
  run.log.Flush();
}

void ConversionDriver::FileConversion(RunState& run, const ImageJob& job,
                                      const ImageResult& result) {
  try {
    if (result.failure) {
      std::rethrow_exception(result.failure);
    }
    if (!result.passed) {
      ++run.notPassed;
    }
    ++run.imagesDone;
    for (const std::string& line : result.log) {
      result.passed ? run.log.Pass(line) : run.log.Fail(line);
    }
  } catch (const RunStopped& stop) {
    // Not a fault of the image: it is left as it was, for the next run.
    run.stopped = true;
    run.log.Pass(job.header);
    run.log.Pass(std::string(stop.what()) + " " + job.image);
  } catch (...) {
    ++run.imagesDone;
    ++run.errors;
    run.log.Fail(job.header);
    run.log.Fail(MessageOf(std::current_exception()) + " " + job.image +
                 " 大小:" + std::to_string(FileSizeOf(job.image, true)));
    run.log.Fail("----------");
  }
}

// Images are handed out in list order to the pool while a worker is free, and their results are
// taken in list order on this thread, which alone calls the view: a result that is ready early
// waits for those before it. An image whose PDF may be the same file as one still being made
// waits until every image before it has been taken, and is then checked as one worker would.
void ConversionDriver::ConvertInParallel(RunState& run, const std::vector<std::string>& images,
                                         const std::string& root, const std::string& outputFolder,
                                         int workers) {
  struct Slot {
    ImageJob job;
    ImageResult result;
    std::atomic<double> progress = 0;
    bool done = false;  // under `mutex`
    std::string nameKey;
    std::optional<FileIdentity> before;  // the file at the PDF's path when the image was handed out
  };
  // Whether `pdfPath` may name the file that an image not yet taken writes: by its name in
  // another spelling or through a link folder, or as a link or another name of that file.
  const auto mayShareOutput = [](const std::string& pdfPath,
                                 const std::deque<std::shared_ptr<Slot>>& pending) {
    std::error_code error;
    if (std::filesystem::is_symlink(pdfPath, error)) {
      return !pending.empty();
    }
    const std::string key = AsciiLower(FileNameOf(pdfPath, true));
    const std::optional<FileIdentity> identity = IdentityOf(pdfPath);
    return std::any_of(pending.begin(), pending.end(), [&](const std::shared_ptr<Slot>& slot) {
      return slot->nameKey == key || (identity && slot->before == identity);
    });
  };

  std::mutex mutex;
  std::condition_variable resultReady;
  int running = 0;
  std::deque<std::shared_ptr<Slot>> pending;  // handed out and not yet taken, in list order
  std::size_t next = 0;
  bool waitForAll = false;
  int shownPosition = 0;
  double shownShare = -1;

  control_.itemProgress = [](double done) {
    if (imageProgress != nullptr) {
      imageProgress->store(done);
    }
  };
  WorkerPool pool(workers, control_);
  // A failure of this thread ends the conversions under way before the pool waits for them.
  const struct StopOnFailure {
    RunControl& control;
    int exceptions = std::uncaught_exceptions();
    ~StopOnFailure() {
      if (std::uncaught_exceptions() > exceptions) {
        control.stopRequested = true;
      }
    }
  } stopOnFailure{control_};

  for (;;) {
    while (next < images.size() && !run.stopped && !waitForAll) {
      {
        const std::lock_guard lock(mutex);
        if (running >= workers) {
          break;
        }
      }
      if (StopRequested()) {
        run.stopped = true;
        break;
      }
      const std::string outputOfImage = MirroredOutputFolder(images[next], root, outputFolder);
      const std::string pdfPath = outputOfImage + FileNameOf(images[next], false) + ".pdf";
      if (mayShareOutput(pdfPath, pending)) {
        waitForAll = true;
        break;
      }
      view_.SetStatus("正在处理,请稍等......" + FileNameOf(images[next], true));
      auto slot = std::make_shared<Slot>();
      slot->nameKey = AsciiLower(FileNameOf(pdfPath, true));
      slot->before = IdentityOf(pdfPath);
      slot->job = PrepareImage(run, static_cast<int>(next + 1), images[next], outputOfImage);
      pending.push_back(slot);
      ++next;
      const std::lock_guard lock(mutex);
      if (slot->job.refusal) {
        slot->result.failure = slot->job.refusal;
        slot->done = true;
        continue;
      }
      ++running;
      pool.Post([this, slot, &mutex, &resultReady, &running] {
        ImageResult result;
        try {
          imageProgress = &slot->progress;
          StartItemProgress();
          result = ConvertImage(tools_, slot->job);
        } catch (...) {
          result.failure = std::current_exception();
        }
        imageProgress = nullptr;
        const std::lock_guard lock(mutex);
        slot->result = std::move(result);
        slot->done = true;
        --running;
        resultReady.notify_all();
      });
    }

    std::unique_lock lock(mutex);
    const bool canHandOut =
        next < images.size() && !run.stopped && !waitForAll && running < workers;
    if (!canHandOut && !pending.empty() && !pending.front()->done) {
      resultReady.wait_for(lock, kResultPollInterval);
    }
    while (!pending.empty() && pending.front()->done) {
      const std::shared_ptr<Slot> slot = pending.front();
      pending.pop_front();
      lock.unlock();
      FileResult(run, slot->job, slot->result);
      lock.lock();
    }
    if (pending.empty()) {
      waitForAll = false;
      if (next >= images.size() || run.stopped) {
        break;
      }
    }
    // Images taken, plus what those under way have done: n - 1 of them and a share of the n-th.
    double done = static_cast<double>(next - pending.size());
    for (const std::shared_ptr<Slot>& slot : pending) {
      done += slot->done ? 1 : std::clamp(slot->progress.load(), 0.0, 1.0);
    }
    const int position =
        std::min(static_cast<int>(std::floor(done)) + 1, static_cast<int>(images.size()));
    const double share = std::clamp(done - (position - 1), 0.0, 1.0);
    lock.unlock();
    if (position != shownPosition) {
      shownPosition = position;
      view_.SetProgressPosition(position);
    }
    if (share != shownShare) {
      shownShare = share;
      view_.SetItemProgress(share);
    }
    PumpMessages();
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
  run.log.Pass(LogTimestamp() + " " + title + done + detail);
  run.log.Finish();
  view_.ShowNotice(title + done + detail);
  view_.ResetStatus();
  view_.SetProgressPosition(0);
  view_.ShowLogPage(run.errors + run.notPassed == 0 ? LogPage::Pass : LogPage::Fail);
}

}  // namespace pagefold
