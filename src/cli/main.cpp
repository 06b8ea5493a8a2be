#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "engine/program_lifetime.h"
#include "platform/stop_signals.h"
#include "util/error.h"

namespace {

constexpr std::string_view kUsage =
    "pagefold-cli: turns raster images into compact PDFs.\n"
    "\n"
    "usage:\n"
    "  pagefold-cli probe FILE [INDEX]   print the parameters of image INDEX (default 0)\n"
    "  pagefold-cli check FILE           print the number of images in FILE\n"
    "  pagefold-cli convert IMAGE PDF [options]\n"
    "                                    convert one image file into one PDF\n"
    "  pagefold-cli batch INPUT OUTPUTDIR [options] [--patterns TEXT] [--jobs N]\n"
    "                    [--resume] [--shard K/N] [--log-dir DIR]\n"
    "                                    convert an image file or a folder tree of images;\n"
    "                                    --resume leaves images whose PDF is complete and\n"
    "                                    newer, --shard converts part K of N, the logs go\n"
    "                                    beside the program (when installed, to\n"
    "                                    ~/.local/state/pagefold/) or into DIR; --jobs\n"
    "                                    converts N images side by side (default: one\n"
    "                                    per core)\n"
    "  pagefold-cli ocr IMAGE [--language N]\n"
    "                                    recognise IMAGE (language 0..6 as for --ocr-language)\n"
    "                                    and print its layout document\n"
    "  pagefold-cli tiff OUTPUT INPUT...\n"
    "                                    write every image of the INPUT files, in order, as\n"
    "                                    the pages of one LZW-compressed TIFF\n"
    "\n"
    "Exit status: 0 done, 1 not passed, 2 error (the message is on standard error);\n"
    "convert and batch take SIGINT and SIGTERM as a stop: they end after or within the\n"
    "images under way, leave no partial PDF, write their logs and end with status 130\n"
    "(SIGINT) or 143 (SIGTERM); a second signal ends them at once.\n";

// A command either ends at once on SIGINT and SIGTERM (run) or takes them as a stop (stoppable).
struct Command {
  std::string_view name;
  int (*run)(const pagefold::cli::Arguments&);
  int (*stoppable)(const pagefold::cli::Arguments&, pagefold::StopSignals&);
};

constexpr Command kCommands[] = {
    {"probe", pagefold::cli::RunProbeCommand, nullptr},
    {"check", pagefold::cli::RunCheckCommand, nullptr},
    {"convert", nullptr, pagefold::cli::RunConvertCommand},
    {"batch", nullptr, pagefold::cli::RunBatchCommand},
    {"ocr", pagefold::cli::RunOcrCommand, nullptr},
    {"tiff", pagefold::cli::RunTiffCommand, nullptr},
};

// Every run works in a folder of its own, so runs need not wait for each other. Whatever a
// command lets escape, out-of-memory included, ends as a message and the error status, after
// the run's work files are gone. The stop signals are watched from before any thread starts
// until the work files are gone, so that a stopped run leaves none.
int RunCommand(const Command& command, const pagefold::cli::Arguments& arguments) {
  std::optional<pagefold::StopSignals> stopSignals;
  std::optional<std::string> failure;
  int status = pagefold::cli::kExitError;  // unless the command returns one
  try {
    if (command.stoppable != nullptr) {
      stopSignals.emplace();
    }
    const pagefold::ProgramLifetime lifetime;
    status = stopSignals ? command.stoppable(arguments, *stopSignals) : command.run(arguments);
  } catch (...) {
    failure = pagefold::MessageOf(std::current_exception());
  }
  if (failure) {
    std::cerr << *failure << '\n';
  }
  if (stopSignals && stopSignals->Received() != 0) {
    return pagefold::cli::kExitSignalBase + stopSignals->Received();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cout << kUsage;
    return pagefold::cli::kExitOk;
  }
  const std::string_view name = argv[1];
  for (const Command& command : kCommands) {
    if (command.name == name) {
      const pagefold::cli::Arguments arguments(argv + 2, argv + argc);
      return RunCommand(command, arguments);
    }
  }
  std::cerr << "unknown command: " << name << "\n\n" << kUsage;
  return pagefold::cli::kExitError;
}
