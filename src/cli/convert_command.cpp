/*
 * Converts one image into one PDF for the convert command. It parses the flags without the batch
 * ones and installs a RunControl that a stop signal sets. It then deploys the encoder, and for
 * two-layer output the OCR helper, converts, prints the log lines and maps the result to an exit
 * status.
 */
#include <iostream>

#include "cli/commands.h"
#include "cli/conversion_flags.h"
#include "engine/image_to_pdf.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/run_control.h"

namespace pagefold::cli {

int RunConvertCommand(const Arguments& arguments, StopSignals& stopSignals) {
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
  RunControl control;
  // Installed on this thread so that the conversion sees the stop flag the signal handler sets.
  const ScopedRunControl scopedControl(control);
  const StopAction stopAction(stopSignals, [&control] { control.stopRequested = true; });
  const std::string image = AbsolutePath(parsed->positional[0]);
  try {
    const std::string encoderPath = tools.DeployJbig2Encoder();
    const std::string ocrHelperPath =
        parsed->options.TwoLayerPdf ? tools.DeployOcrHelper() : std::string();
    const bool passed =
        ConvertImageToPdf(tools, encoderPath, ocrHelperPath, image,
                          AbsolutePath(parsed->positional[1]), parsed->options, &log);
    for (const std::string& line : log) {
      std::cout << line << '\n';
    }
    // A failed conversion is a result, status 1; exceptions give status 2.
    return passed ? kExitOk : kExitNotPassed;
  } catch (const RunStopped& stop) {
    // Not a result of the image's: no entry, as a stopped folder run logs none for it.
    std::cerr << stop.what() << ' ' << image << '\n';
    return kExitError;
  } catch (...) {
    for (const std::string& line : log) {
      std::cout << line << '\n';
    }
    std::cerr << MessageOf(std::current_exception()) << '\n';
    return kExitError;
  }
}

}  // namespace pagefold::cli
