/*
 * Runs the ocr command. It reads one image path and an optional language, runs the deployed OCR
 * helper on the image through RecognizeImage, and writes the layout document it fills to standard
 * output, indented by two spaces.
 */
#include <charconv>
#include <iostream>

#include "cli/commands.h"
#include "cli/conversion_flags.h"
#include "ocr/helper_runner.h"
#include "store/deployment.h"
#include "util/utf.h"

namespace pagefold::cli {
namespace {

constexpr const char* kOcrUsage =
    "usage: pagefold-cli ocr IMAGE [--language N]\n"
    "  --language N (0 简体中文, 1 繁体中文, 2 英文, 3 朝鲜文, 4 日文, 5 俄文, 6 法文; default "
    "0)\n";

bool ParseLanguage(const std::string& text, int& language) {
  const char* end = text.data() + text.size();
  const auto [rest, status] = std::from_chars(text.data(), end, language);
  // Languages 0..6 as the usage lists them; empty or trailing text fails.
  return status == std::errc() && rest == end && language >= 0 && language <= 6;
}

}  // namespace

int RunOcrCommand(const Arguments& arguments) {
  std::string image;
  int language = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A --language whose value is missing or bad falls through; being a flag, it clears image and
    // so prints the usage. So do a second positional and any other flag.
    if (arguments[i] == "--language" && i + 1 < arguments.size() &&
        ParseLanguage(arguments[i + 1], language)) {
      ++i;
    } else if (image.empty() && !arguments[i].starts_with("--")) {
      image = arguments[i];
    } else {
      image.clear();
      break;
    }
  }
  if (image.empty()) {
    std::cerr << kOcrUsage;
    return kExitError;
  }
  try {
    ToolDeployment tools;
    pugi::xml_document layout;
    RecognitionRequest request;
    request.imagePath = AbsolutePath(image);
    request.document = &layout;
    request.language = language;
    request.helperPath = tools.DeployOcrHelper();
    const RecognitionResult result = RecognizeImage(request);
    if (!result.succeeded) {
      // The first two UTF-16 units of the failure text are dropped before printing; a text of two
      // units or fewer prints nothing after the message.
      const std::u16string detail = result.text.size() > 2 ? result.text.substr(2) : u"";
      std::cerr << "office_ocr识别失败!" << Utf16ToUtf8(detail) << '\n';
      return kExitError;
    }
    layout.save(std::cout, "  ");
    return kExitOk;
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return kExitError;
  }
}

}  // namespace pagefold::cli
