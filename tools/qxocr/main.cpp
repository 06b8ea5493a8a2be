/*
 * Entry point of the OCR helper. It hands every argument after the program name to
 * ParseHelperCommand and exits with 2 and a usage text when there are not nine. Otherwise it
 * returns the answer's status, 0 or 1.
 */
#include <iostream>
#include <string>
#include <vector>

#include "ocr/in_process_ocr.h"
#include "platform/executable_path.h"
#include "qxocr/helper_answer.h"

int main(int argc, char** argv) {
  const std::optional<pagefold::HelperCommand> command =
      pagefold::ParseHelperCommand(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) {
    std::cerr << "usage: qxocr IMAGE TEXT MODE 0 WORKIMAGE LANGUAGE TRIM CAPTION SWITCH\n"
                 "Recognises IMAGE and answers through TEXT, TEXT with \".xml\" and the flag file\n"
                 "qxocr_ocrflag.txt beside the program.\n";
    return 2;
  }
  const int status = pagefold::AnswerHelperCommand(*command, pagefold::ExecutablePath());
  // The engine is released after both success and failure, before the process exits.
  pagefold::ReleaseOcrEngine();
  return status;
}
