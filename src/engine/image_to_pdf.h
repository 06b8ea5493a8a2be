#pragma once

#include <string>

#include "engine/conversion_options.h"

namespace pagefold {

class ToolDeployment;

// Converts one image file into one PDF, a page per frame, each frame re-encoded in the codec of
// its class, and judges the result: passed when the PDF is not larger than the source. Appends
// the seven lines of its log entry to `log` (when given), also when it raises; every failure is
// raised as Error with its message after the entry is written. For a two-layer PDF each page
// also receives its recognised words, from the OCR helper at `ocrHelperPath`.
bool ConvertImageToPdf(ToolDeployment& tools, const std::string& encoderPath,
                       const std::string& ocrHelperPath, const std::string& sourcePath,
                       const std::string& pdfPath, const ConversionOptions& options, FileLog* log);

}  // namespace pagefold
