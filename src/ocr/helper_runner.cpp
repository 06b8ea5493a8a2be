#include "ocr/helper_runner.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "image/image_errors.h"
#include "image/image_reader.h"
#include "ocr/in_process_ocr.h"
#include "ocr/layout_document.h"
#include "ocr/ocr_languages.h"
#include "platform/executable_path.h"
#include "platform/instance_lock.h"
#include "platform/process_list.h"
#include "platform/process_runner.h"
#include "util/error.h"
#include "util/files.h"
#include "util/message_pump.h"
#include "util/path_text.h"
#include "util/run_control.h"
#include "util/text_file.h"
#include "util/utf.h"

namespace pagefold {
namespace {

// An instance that survives this many rounds of ending cannot be ended by us; giving up keeps
// the runner from looping for ever.
constexpr int kStopRounds = 5;

constexpr const char* kHelperLockName = "qxware_pagefold_ocr_helper";
constexpr auto kHelperLockPause = std::chrono::milliseconds(100);

// A failure text begins with a two-character status, as the helper's flag file does; callers
// show what follows it.
constexpr std::u16string_view kFailedStatus = u"no";

// A folder of that name is no program.
bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Per thread: the workers of a run recognise side by side.
std::string& LastHelperPath() {
  thread_local std::string path;
  return path;
}

// The modes of the attempts, in order, by the layout of the image the helper reads.
std::vector<std::string> ModesFor(TiffOcrKind kind) {
  switch (kind) {
    case TiffOcrKind::Other:
      return {"2", "1"};
    case TiffOcrKind::Bilevel:
      return {"0", "2"};
    case TiffOcrKind::Rgb24:
      return {"2", "0"};
  }
  return {};
}

// Also through links and differently written paths.
bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) ||
         std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::int64_t PixelsOf(const RecognitionRequest& request, const std::string& imagePath) {
  if (request.picture != nullptr) {
    return std::int64_t{WidthOf(request.picture->bitmap)} * HeightOf(request.picture->bitmap);
  }
  const std::optional<ImageInfo> info = ReadImageInfo(imagePath, 0);
  return info ? std::int64_t{info->Width} * info->Height : 0;
}

// The paths of one recognition through the helper.
struct HelperFiles {
  std::string helper;        // D + N
  std::string pictureFile;   // D + H_temp0.tif, when a picture is given
  std::string image;         // I, the file the helper reads
  std::string flag;          // D + H_ocrflag.txt
  std::string textResult;    // D + B.txt
  std::string layoutResult;  // D + B.xml
  std::string workImage;     // D + H_temp.tif
  std::string readyLayout;   // F + B.xml; empty when F is D, where B.xml is the helper's answer
  std::string readyText;     // F + B.txt, likewise

  void DeleteAnswers(bool raise) const {
    for (const std::string* path : {&flag, &textResult, &layoutResult, &workImage}) {
      DeleteFileRetry(*path, raise, 3);
    }
  }
};

HelperFiles FilesFor(const std::string& folder, const std::string& helperName,
                     const RecognitionRequest& request) {
  const std::string base = FileNameOf(helperName, false);
  HelperFiles files;
  files.helper = folder + helperName;
  files.pictureFile = request.picture != nullptr ? folder + base + "_temp0.tif" : "";
  files.image = request.picture != nullptr ? files.pictureFile : request.imagePath;
  const std::string imageBase = FileNameOf(files.image, false);
  files.flag = folder + base + "_ocrflag.txt";
  files.textResult = folder + imageBase + ".txt";
  files.layoutResult = folder + imageBase + ".xml";
  files.workImage = folder + base + "_temp.tif";
  // An answer left by an earlier run in D would otherwise pass for a finished result.
  if (!SameFolder(FolderOfPath(files.image), folder)) {
    files.readyLayout = FolderOfPath(files.image) + imageBase + ".xml";
    files.readyText = FolderOfPath(files.image) + imageBase + ".txt";
  }
  return files;
}

std::u16string FailureText(const std::string& message) {
  return std::u16string(kFailedStatus) + Utf8ToUtf16(message);
}

void AppendFailure(std::u16string& text, const std::string& message) {
  text = text.empty() ? FailureText(message) : text + u" " + Utf8ToUtf16(message);
}

std::string SecondsText(std::chrono::milliseconds limit) {
  char digits[32];
  const auto [end, status] = std::to_chars(std::begin(digits), std::end(digits),
                                           static_cast<double>(limit.count()) / 1000);
  return std::string(digits, status == std::errc() ? end : digits) + "秒";
}

// What a run that gave no answer files tells about itself; empty when it ended on its own.
std::string RunFailure(const RunOutcome& run, const std::string& helper,
                       std::chrono::milliseconds limit) {
  if (!run.started) {
    return "文字识别程序启动失败!" + helper + "\r\n" +
           std::system_category().message(run.startError);
  }
  if (run.timedOut) {
    return "文字识别超时!" + SecondsText(limit);
  }
  return {};
}

// Leaves the helper's folder as it was found, also when the recognition raises.
class AnswerCleanup {
 public:
  explicit AnswerCleanup(const HelperFiles& files) : files_(files) {}
  ~AnswerCleanup() {
    files_.DeleteAnswers(false);
    if (!files_.pictureFile.empty()) {
      DeleteFileRetry(files_.pictureFile, false, 3);
    }
  }
  AnswerCleanup(const AnswerCleanup&) = delete;
  AnswerCleanup& operator=(const AnswerCleanup&) = delete;

 private:
  const HelperFiles& files_;
};

// Other runs of the user may be recognising through the helper; they are waited for, with the
// message queue served meanwhile, until this run is asked to stop.
InstanceLock WaitForHelperLock() {
  for (;;) {
    if (std::optional<InstanceLock> lock = InstanceLock::TryAcquire(kHelperLockName)) {
      return std::move(*lock);
    }
    PumpMessages();
    ThrowIfStopRequested();
    std::this_thread::sleep_for(kHelperLockPause);
  }
}

}  // namespace

std::vector<std::string> HelperArguments(const std::string& imagePath,
                                         const std::string& textResultPath, const std::string& mode,
                                         const std::string& workImagePath, int language,
                                         bool trimMargins, int attempt, const std::string& caption,
                                         bool helperSwitch) {
  return {imagePath,
          textResultPath,
          mode,
          "0",
          workImagePath,
          std::to_string(language),
          trimMargins ? "1" : "0",
          "第" + std::to_string(attempt) + "次尝试--" + caption,
          helperSwitch ? "1" : "0"};
}

std::chrono::milliseconds HelperTimeLimit(std::int64_t pixels) {
  const std::int64_t megapixels = std::max<std::int64_t>(pixels, 0) / 1'000'000;
  return std::chrono::minutes(3) + std::chrono::seconds(15) * megapixels;
}

TiffOcrKind ClassifyTiffForOcr(const std::string& path) {
  if (!PathExists(path)) {
    return TiffOcrKind::Other;
  }
  ImageInfo info;
  try {
    info = ReadImageInfoOrRaise(path, 0);
  } catch (const ImageReadError& error) {
    throw Error("图像信息获取失败!" + path + " " + error.what());
  }
  if (info.Format != ImageFormat::Tiff) {
    return TiffOcrKind::Other;
  }
  if (info.BitsPerSample == 1 && info.SamplesPerPixel == 1) {
    return TiffOcrKind::Bilevel;
  }
  if (info.BitsPerSample == 8 && info.SamplesPerPixel == 3) {
    return TiffOcrKind::Rgb24;
  }
  return TiffOcrKind::Other;
}

const std::string& LastOcrHelperPath() {
  return LastHelperPath();
}

void StopHelperInstances(const std::string& helperPath) {
  for (int round = 0; round < kStopRounds; ++round) {
    PumpMessages();
    if (FindProcessesByImage(helperPath).empty()) {
      break;
    }
    PumpMessages();
    TerminateProcessesByImage(helperPath);
  }
  PumpMessages();
}

RecognitionResult RecognizeImage(const RecognitionRequest& request) {
  LastHelperPath().clear();
  std::string folder = FolderOfPath(request.helperPath);
  if (folder.empty()) {
    folder = ExeFolder();
  }
  const std::string helperName = FileNameOf(request.helperPath, true);
  std::string caption = request.caption;
  if (request.picture == nullptr && caption.empty()) {
    caption = FileNameOf(request.imagePath, true);
  }

  if (!IsFile(folder + helperName)) {
    return {true, RecognizeImageInProcess(request.picture, request.imagePath, request.document,
                                          request.language)};
  }
  const HelperFiles files = FilesFor(folder, helperName, request);
  // The helper's folder, its file names and its instances are the user's, shared by every run.
  const InstanceLock helperLock = WaitForHelperLock();
  StopHelperInstances(files.helper);
  LastHelperPath() = files.helper;

  const AnswerCleanup cleanup(files);
  if (request.picture != nullptr) {
    DeleteFileRetry(files.pictureFile, true, 3);
    SaveOcrPicture(*request.picture, files.pictureFile);
  }
  const int language = OcrLanguageFromIndex(request.language);

  RecognitionResult result;
  if (!files.readyLayout.empty() && PathExists(files.readyLayout)) {
    if (PathExists(files.readyText)) {
      result.text = ReadTextFileWide(files.readyText, -1);
    }
    if (request.document != nullptr) {
      LoadReadyLayoutDocument(*request.document, files.readyLayout);
    }
    result.succeeded = true;
    return result;
  }

  const std::vector<std::string> modes = ModesFor(ClassifyTiffForOcr(files.image));
  RunOptions options;
  // The helper shows nothing: its output streams are dropped.
  options.streams = {"/dev/null", "/dev/null"};
  const std::chrono::milliseconds timeLimit =
      request.timeLimit ? *request.timeLimit : HelperTimeLimit(PixelsOf(request, files.image));
  options.timeLimit = timeLimit;
  for (std::size_t attempt = 0; attempt < modes.size() && !result.succeeded; ++attempt) {
    PumpMessages();
    ThrowIfStopRequested();
    try {
      files.DeleteAnswers(true);
      result.text.clear();
      const RunOutcome run =
          RunProcess(files.helper,
                     HelperArguments(files.image, files.textResult, modes[attempt], files.workImage,
                                     language, request.trimMargins, static_cast<int>(attempt + 1),
                                     caption, request.helperSwitch),
                     options);
      // A helper that had to be ended for taking too long has failed its attempt; its answer
      // files may be half-written.
      if (!run.started || !run.finished || run.timedOut) {
        const std::string failure = RunFailure(run, files.helper, timeLimit);
        if (!failure.empty()) {
          result.text = FailureText(failure);
        }
        continue;
      }
      const std::string flag = PathExists(files.flag) ? ReadTextFile(files.flag, -1) : "";
      if (!flag.starts_with("ok")) {
        result.text = Utf8ToUtf16(flag);
        continue;
      }
      if (!PathExists(files.textResult)) {
        continue;
      }
      result.text = ReadTextFileWide(files.textResult, -1);
      if (request.document != nullptr) {
        LoadLayoutDocument(*request.document, files.layoutResult);
      }
      result.succeeded = !result.text.empty() || attempt + 1 == modes.size();
    } catch (const RunStopped&) {
      // The helper was ended; a stop is no failure to try again after.
      throw;
    } catch (const std::exception& error) {
      AppendFailure(result.text, RecognitionFailureMessage(error));
    }
  }
  return result;
}

}  // namespace pagefold
