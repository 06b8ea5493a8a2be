#include "ocr/environment_check.h"

#include <atomic>

#include "ocr/helper_runner.h"
#include "platform/executable_path.h"
#include "util/files.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

constexpr const char16_t* kDefaultExpectedText = u"开发环境";

// Read by the window's thread while a run's thread sets it.
std::atomic<bool>& EnvironmentOkFlag() {
  static std::atomic<bool> ok = false;
  return ok;
}

// Where the helper leaves the picture it recognised for the check.
void DeleteDemonstrationPicture() {
  const std::string& helper = LastOcrHelperPath();
  if (!helper.empty()) {
    DeleteFileRetry(FolderOfPath(helper) + FileNameOf(helper, false) + "_ocrdemo.tif", false, 3);
  }
}

}  // namespace

bool CheckOcrEnvironment(const std::string& helperPath, const std::u16string& expectedText,
                         bool helperSwitch) {
  if (EnvironmentOkFlag()) {
    return true;
  }
  const std::u16string expected = expectedText.empty() ? kDefaultExpectedText : expectedText;
  RecognitionRequest request;
  // No such file exists: the name asks the helper for its demonstration picture.
  request.imagePath = ExeFolder() + "demo";
  request.language = 0;
  request.helperPath = helperPath;
  request.helperSwitch = helperSwitch;
  const RecognitionResult result = RecognizeImage(request);
  const bool passed = result.succeeded && result.text.find(expected) != std::u16string::npos;
  if (passed) {
    EnvironmentOkFlag() = true;
  }
  DeleteDemonstrationPicture();
  return passed;
}

bool OcrEnvironmentOk() {
  return EnvironmentOkFlag();
}

}  // namespace pagefold
