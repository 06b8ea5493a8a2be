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
#include "platform/user_places.h"
#include "store/deployment.h"
#include "util/error.h"
#include "util/files.h"
#include "util/path_text.h"

namespace pagefold::cli {
namespace {

// The program's log folder (user_places.h) unless one is named; a named one is created when
// missing.
std::string LogFolder(const std::string& named) {
  if (named.empty()) {
    return ::pagefold::LogFolder();
  }
  const std::string folder = AbsolutePath(named);
  if (PathKind(folder) == PathKindResult::File) {
    throw Error("日志目录不是文件夹!\r\n" + folder);
  }
  CreateFolder(folder);
  return WithTrailingSlash(folder);
}

}  // namespace

int RunBatchCommand(const Arguments& arguments, StopSignals& stopSignals) {
  std::string error;
  const auto parsed = ParseConversionFlags(arguments, true, error);
  if (!parsed || parsed->positional.size() != 2) {
    std::cerr
        << (error.empty() ? "" : error + "\n")
        << "usage: pagefold-cli batch INPUT OUTPUTDIR [options] [--patterns TEXT] [--jobs N]\n"
        << "         [--resume] [--shard K/N] [--log-dir DIR]\n"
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
    ConversionDriver driver(view, progress, tools, LogFolder(parsed->logFolder));
    // A signal that came before is handed over at once: the run then stops at its start, with
    // its logs.
    const StopAction stopAction(stopSignals, [&driver] { driver.RequestStop(); });
    // One worker per core unless asked otherwise.
    driver.SetWorkerCount(
        parsed->jobs.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))));
    driver.RunConversion(kind == PathKindResult::File, input,
                         WithTrailingSlash(AbsolutePath(parsed->positional[1])), parsed->selection);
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
