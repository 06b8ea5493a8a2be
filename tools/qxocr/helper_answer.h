#pragma once

#include <optional>
#include <string>
#include <vector>

// The OCR helper's side of its interface with the converter.
namespace pagefold {

// What the helper takes from the nine arguments the converter passes. Arguments 4 (always
// "0"), 5 (a work file it may use), 7 (trim margins), 8 (a caption to show) and 9 are accepted
// and not needed: the helper reads the image as it is and shows nothing.
struct HelperCommand {
  std::string imagePath;       // 1: the image, or a missing file named "demo"
  std::string textResultPath;  // 2: where the text goes; the layout goes beside it as ".xml"
  std::string mode;            // 3: "0", "1" or "2", see LayoutForMode
  int language = 0;            // 6: 0..6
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
