/*
 * On destruction, releases the OCR engine, frees the PDF library, then removes the temp folder.
 */
#include "engine/program_lifetime.h"

#include "ocr/in_process_ocr.h"
#include "pdf/pdf_library.h"
#include "platform/temp_folder.h"

namespace pagefold {

ProgramLifetime::~ProgramLifetime() {
  ReleaseOcrEngine();
  FreePdfLibrary();
  RemoveTempFolder();
}

}  // namespace pagefold
