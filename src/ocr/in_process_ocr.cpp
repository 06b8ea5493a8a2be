#include "ocr/in_process_ocr.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "image/image_reader.h"
#include "ocr/ocr_languages.h"
#include "platform/temp_folder.h"
#include "util/error.h"
#include "util/files.h"
#include "util/message_pump.h"

namespace pagefold {
namespace {

// Loading a language's data takes long, so engines are kept for the next calls of the process.
// An engine serves one recognition at a time: workers recognising side by side each get one.
struct IdleEngines {
  std::mutex mutex;
  std::vector<std::unique_ptr<TMIOcr>> engines;
};

IdleEngines& Idle() {
  static IdleEngines idle;
  return idle;
}

// An engine of the caller's own while it lives, back among the idle ones afterwards.
class EngineLease {
 public:
  EngineLease() {
    {
      IdleEngines& idle = Idle();
      const std::lock_guard lock(idle.mutex);
      if (!idle.engines.empty()) {
        engine_ = std::move(idle.engines.back());
        idle.engines.pop_back();
      }
    }
    if (!engine_) {
      engine_ = std::make_unique<TMIOcr>();
      engine_->Init();
    }
  }
  ~EngineLease() {
    IdleEngines& idle = Idle();
    const std::lock_guard lock(idle.mutex);
    idle.engines.push_back(std::move(engine_));
  }
  EngineLease(const EngineLease&) = delete;
  EngineLease& operator=(const EngineLease&) = delete;

  TMIOcr& Engine() { return *engine_; }

 private:
  std::unique_ptr<TMIOcr> engine_;
};

// The work file of a picture; removed when the recognition ends, however it ends.
class WorkFile {
 public:
  WorkFile() = default;
  ~WorkFile() {
    if (!path_.empty()) {
      DeleteFileRetry(path_, false, 3);
    }
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  void Create(const OcrPicture& picture) {
    path_ = NewTempFilePath("ocr_temp", ".tif");
    SaveOcrPicture(picture, path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::u16string RecognizeImageInProcess(const OcrPicture* picture, const std::string& imagePath,
                                       pugi::xml_document* document, int language,
                                       PageLayout layout) {
  const std::string languageCode = TesseractLanguageOf(OcrLanguageFromIndex(language));
  EngineLease lease;
  TMIOcr& engine = lease.Engine();
  if (!engine.Installed(languageCode)) {
    throw Error("ocr识别插件没有安装!");
  }

  WorkFile workFile;
  std::int32_t width = 0;
  std::int32_t height = 0;
  if (picture != nullptr) {
    workFile.Create(*picture);
    width = WidthOf(picture->bitmap);
    height = HeightOf(picture->bitmap);
  } else {
    const std::optional<ImageInfo> first =
        PathExists(imagePath) ? ReadImageInfo(imagePath, 0) : std::nullopt;
    // The engine reads the last image; the layout states its size.
    const std::optional<ImageInfo> last = first && first->Format != ImageFormat::Unknown
                                              ? ReadImageInfo(imagePath, first->ImageCount - 1)
                                              : std::nullopt;
    if (!last) {
      throw Error("图像信息获取失败!" + imagePath);
    }
    width = last->Width;
    height = last->Height;
  }

  PumpMessages();
  engine.SetFileName(picture != nullptr ? workFile.Path() : imagePath);
  engine.SetPageLayout(layout);
  engine.Recognize(languageCode);
  PumpMessages();

  const std::u16string text = WholeTextOf(engine.Words());
  if (document != nullptr) {
    WriteLayoutDocument(*document, width, height, engine.Words(), text);
  }
  return text;
}

void ReleaseOcrEngine() {
  IdleEngines& idle = Idle();
  const std::lock_guard lock(idle.mutex);
  idle.engines.clear();
}

std::string RecognitionFailureMessage(const std::exception& error) {
  if (dynamic_cast<const Error*>(&error) != nullptr) {
    return error.what();
  }
  return std::string("文字识别失败!") + error.what();
}

}  // namespace pagefold
