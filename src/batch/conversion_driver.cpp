#include "batch/conversion_driver.h"

#include <fstream>
#include <new>

#include "batch/folder_scan.h"
#include "engine/image_to_pdf.h"
#include "ocr/environment_check.h"
#include "platform/keep_awake.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/files.h"
#include "util/local_time.h"
#include "util/message_pump.h"
#include "util/path_text.h"

namespace pagefold {

struct ConversionDriver::RunState {
  std::vector<std::string> passLines;  // what the pass log shows, also written to its file
  std::vector<std::string> failLines;
  int errors = 0;
  int notPassed = 0;
};

namespace {

constexpr const char* kImageHeaderTail = ".* * * * * * * * * * ";

void WriteLogFile(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) {
    out << line << "\r\n";
  }
  out.close();
  if (!out) {
    throw Error("日志文件保存失败!" + path);
  }
}

// The message of whatever a conversion raised; out-of-memory is caught like any other error.
std::string MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "内存不足!";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "未知错误!";
  }
}

// Guards against a second run while one is in progress (events are handled during a run).
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;

 private:
  bool& flag_;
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
                                     const std::string& outputFolder) {
  if (running_) {
    view_.ShowNotice("正在处理,请等待当前任务完成!");
    return;
  }
  const RunningFlag running(running_);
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
    if (images.empty()) {
      view_.ShowNotice("图像个数为0,请检查!" + root);
    } else {
      view_.SetProgressMaximum(static_cast<int>(images.size()));
      view_.SetProgressPosition(0);
      PumpMessages();
      for (std::size_t i = 0; i < images.size(); ++i) {
        view_.SetStatus("正在处理,请稍等......" + FileNameOf(images[i], true));
        view_.SetProgressPosition(static_cast<int>(i + 1));
        PumpMessages();
        const std::string outputOfImage = MirroredOutputFolder(images[i], root, outputFolder);
        ConvertOne(run, static_cast<int>(i + 1), images[i], outputOfImage);
      }
    }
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
    const ConversionOptions options = view_.ReadOptions();
    const std::string ocrHelperPath = tools_.DeployOcrHelper();
    const bool passed = ConvertImageToPdf(tools_, tools_.Jbig2EncoderPath(), ocrHelperPath, image,
                                          pdfPath, options, &log);
    if (!passed) {
      ++run.notPassed;
    }
    for (const std::string& line : log) {
      (passed ? run.passLines : run.failLines).push_back(line);
      passed ? view_.AppendPassLog(line) : view_.AppendFailLog(line);
    }
  } catch (...) {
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

void ConversionDriver::Finish(RunState& run) {
  const std::string title = "处理完毕!";
  std::string detail;
  if (run.errors > 0) {
    detail = "其中有" + std::to_string(run.errors) + "个错误";
  }
  if (run.notPassed > 0) {
    detail += (detail.empty() ? "" : ",") + std::string("其中有") + std::to_string(run.notPassed) +
              "个不合格";
  }
  const std::string summary = LogTimestamp() + " " + title + detail;
  run.passLines.push_back(summary);
  view_.AppendPassLog(summary);
  WriteLogFile(logFolder_ + kPassLogName, run.passLines);
  WriteLogFile(logFolder_ + kFailLogName, run.failLines);
  view_.ShowNotice(title + detail);
  view_.ResetStatus();
  view_.SetProgressPosition(0);
  view_.ShowLogPage(detail.empty() ? LogPage::Pass : LogPage::Fail);
}

}  // namespace pagefold
