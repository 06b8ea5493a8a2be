/*
 * Answers one OCR request from the converter. The nine arguments become a HelperCommand, the image
 * is recognised in-process, and the text and layout XML are written beside the text result path.
 * The flag file is written after both of them, so reading "ok" there means both exist. Any
 * exception leaves "no" followed by the reason instead. A missing image named demo is replaced by
 * the built-in picture, written beside the helper before recognition.
 */
#include "qxocr/helper_answer.h"

#include <charconv>
#include <fstream>

#include "ocr/in_process_ocr.h"
#include "ocr/ocr_languages.h"
#include "qxocr/demo_picture.h"
#include "util/error.h"
#include "util/files.h"
#include "util/path_text.h"
#include "util/utf.h"

namespace pagefold {
namespace {

constexpr std::size_t kArgumentCount = 9;

// The attempts of the converter come in different modes, so that a second attempt looks at the
// page differently from the first.
PageLayout LayoutForMode(const std::string& mode) {
  // Any other value, including "2", gives Automatic.
  if (mode == "0") {
    return PageLayout::AdaptiveThreshold;
  }
  if (mode == "1") {
    return PageLayout::SparseText;
  }
  return PageLayout::Automatic;
}

int LanguageOf(const std::string& text) {
  int value = 0;
  // The whole string must parse as a decimal integer. For example, "3" maps through
  // OcrLanguageFromIndex(3), while "3x" or "" gives 0.
  const auto [rest, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && rest == text.data() + text.size() ? OcrLanguageFromIndex(value)
                                                                    : 0;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream is checked after close, so an error while flushing also counts as a failed save.
  if (!out) {
    throw Error("结果文件保存失败!" + path);
  }
}

bool IsDemonstration(const std::string& imagePath) {
  // A real file at that path is recognised as it is; only a missing one gets the demonstration
  // picture.
  return FileNameOf(imagePath, true) == "demo" && !PathExists(imagePath);
}

}  // namespace

std::optional<HelperCommand> ParseHelperCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() != kArgumentCount) {
    return std::nullopt;
  }
  HelperCommand command;
  command.imagePath = arguments[0];
  command.textResultPath = arguments[1];
  command.mode = arguments[2];
  // Index 5 is argument 6 in the header's one-based numbering.
  command.language = LanguageOf(arguments[5]);
  return command;
}

int AnswerHelperCommand(const HelperCommand& command, const std::string& helperPath) {
  // The flag and demonstration files are named from base, so they sit beside the helper.
  const std::string base = FolderOfPath(helperPath) + FileNameOf(helperPath, false);
  const std::string flagPath = base + "_ocrflag.txt";
  try {
    std::string imagePath = command.imagePath;
    if (IsDemonstration(imagePath)) {
      imagePath = base + "_ocrdemo.tif";
      const auto picture = DemoPicture();
      WriteBytes(imagePath,
                 std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
    }
    pugi::xml_document layout;
    const std::u16string text = RecognizeImageInProcess(
        nullptr, imagePath, &layout, command.language, LayoutForMode(command.mode));
    // The byte order mark is prepended to the converted text.
    WriteBytes(command.textResultPath, "\xEF\xBB\xBF" + Utf16ToUtf8(text));
    const std::string layoutPath =
        FolderOfPath(command.textResultPath) + FileNameOf(command.textResultPath, false) + ".xml";
    if (!layout.save_file(layoutPath.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
      throw Error("结果文件保存失败!" + layoutPath);
    }
    // This is written last, so a crash earlier leaves no "ok".
    WriteBytes(flagPath, "ok");
    return 0;
  } catch (const std::exception& error) {
    try {
      // Failures begin with a two-letter status as success does; the converter shows the rest.
      WriteBytes(flagPath, std::string("no") + RecognitionFailureMessage(error));
    } catch (const Error&) {
      // Without a flag file the converter counts the attempt as failed all the same.
    }
    return 1;
  }
}

}  // namespace pagefold
