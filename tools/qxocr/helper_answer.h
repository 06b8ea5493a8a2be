#pragma once

#include <optional>
#include <string>
#include <vector>

// The OCR helper's side of its interface with the converter.
namespace pagefold {

// The nine arguments the converter passes.
struct HelperCommand {
  std::string imagePath;       // 1: the image, or a missing file named "demo"
  std::string textResultPath;  // 2: where the text goes; the layout goes beside it as ".xml"
  std::string mode;            // 3: "0", "1" or "2", see LayoutForMode
  std::string workImagePath;   // 5: a work file the helper may use
  int language = 0;            // 6: 0..6
  bool trimMargins = false;    // 7
  std::string caption;         // 8: "第N次尝试--" + a label, for display only
  bool helperSwitch = true;    // 9
};

// Nothing when there are not exactly nine arguments.
std::optional<HelperCommand> ParseHelperCommand(const std::vector<std::string>& arguments);

// Recognises the command's image and answers in the helper's folder: the text (UTF-8 with a
// byte-order mark), the layout document beside it and, last, the flag file H_ocrflag.txt that
// reads "ok" or "no" and the error. For the demonstration the picture is first left as
// H_ocrdemo.tif.
// Returns the exit status: 0 when recognised, 1 otherwise.
int AnswerHelperCommand(const HelperCommand& command, const std::string& helperPath);

}  // namespace pagefold
