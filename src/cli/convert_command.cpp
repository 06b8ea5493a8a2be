#include <iostream>

#include "cli/commands.h"
#include "cli/conversion_flags.h"
#include "engine/image_to_pdf.h"
#include "store/deployment.h"
#include "util/error.h"

namespace pagefold::cli {

int RunConvertCommand(const Arguments& arguments) {
  std::string error;
  const auto parsed = ParseConversionFlags(arguments, false, error);
  if (!parsed || parsed->positional.size() != 2) {
    std::cerr << (error.empty() ? "" : error + "\n")
              << "usage: pagefold-cli convert IMAGE PDF [options]\n"
              << kConversionFlagsUsage;
    return kExitError;
  }
  ToolDeployment tools;
  FileLog log;
  try {
    const std::string encoderPath = tools.DeployJbig2Encoder();
    const std::string ocrHelperPath =
        parsed->options.TwoLayerPdf ? tools.DeployOcrHelper() : std::string();
    const bool passed =
        ConvertImageToPdf(tools, encoderPath, ocrHelperPath, AbsolutePath(parsed->positional[0]),
                          AbsolutePath(parsed->positional[1]), parsed->options, &log);
    for (const std::string& line : log) {
      std::cout << line << '\n';
    }
    return passed ? kExitOk : kExitNotPassed;
  } catch (...) {
    for (const std::string& line : log) {
      std::cout << line << '\n';
    }
    std::cerr << MessageOf(std::current_exception()) << '\n';
    return kExitError;
  }
}

}  // namespace pagefold::cli
