#include <algorithm>
#include <iostream>
#include <optional>
#include <thread>

#include "batch/conversion_driver.h"
#include "batch/folder_scan.h"
#include "cli/commands.h"
#include "cli/conversion_flags.h"
#include "cli/terminal_views.h"
#include "ocr/environment_check.h"
#include "platform/executable_path.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/path_text.h"

namespace pagefold::cli {

int RunBatchCommand(const Arguments& arguments) {
  std::string error;
  const auto parsed = ParseConversionFlags(arguments, true, error);
  if (!parsed || parsed->positional.size() != 2) {
    std::cerr
        << (error.empty() ? "" : error + "\n")
        << "usage: pagefold-cli batch INPUT OUTPUTDIR [options] [--patterns TEXT] [--jobs N]\n"
        << kConversionFlagsUsage;
    return kExitError;
  }
  const PathKindResult kind = PathKind(AbsolutePath(parsed->positional[0]));
  if (kind == PathKindResult::Missing) {
    std::cerr << "文件不存在!" << parsed->positional[0] << '\n';
    return kExitError;
  }
  // Folders are handed around with their trailing "/".
  const std::string input = kind == PathKindResult::Folder
                                ? WithTrailingSlash(AbsolutePath(parsed->positional[0]))
                                : AbsolutePath(parsed->positional[0]);
  TerminalRunView view(parsed->options);
  TerminalProgress progress;
  ToolDeployment tools;
  try {
    tools.DeployJbig2Encoder();
    ConversionDriver driver(view, progress, tools, ExeFolder());
    // One worker per core unless asked otherwise.
    driver.SetWorkerCount(
        parsed->jobs.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))));
    driver.RunConversion(kind == PathKindResult::File, input,
                         WithTrailingSlash(AbsolutePath(parsed->positional[1])));
  } catch (const Error& failure) {
    std::cerr << failure.what() << '\n';
    return kExitError;
  }
  // A two-layer run that stopped at the OCR environment check converted nothing.
  if (parsed->options.TwoLayerPdf && !OcrEnvironmentOk()) {
    return kExitError;
  }
  return view.AnyFailLine() ? kExitNotPassed : kExitOk;
}

}  // namespace pagefold::cli
