#include <iostream>
#include <string_view>

#include "cli/commands.h"
#include "engine/program_lifetime.h"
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
    "Exit status: 0 done, 1 not passed, 2 error (the message is on standard error).\n";

struct Command {
  std::string_view name;
  int (*run)(const pagefold::cli::Arguments&);
};

constexpr Command kCommands[] = {
    {"probe", pagefold::cli::RunProbeCommand},     {"check", pagefold::cli::RunCheckCommand},
    {"convert", pagefold::cli::RunConvertCommand}, {"batch", pagefold::cli::RunBatchCommand},
    {"ocr", pagefold::cli::RunOcrCommand},         {"tiff", pagefold::cli::RunTiffCommand},
};

// Every run works in a folder of its own, so runs need not wait for each other. Whatever a
// command lets escape, out-of-memory included, ends as a message and the error status, after
// the run's work files are gone.
int RunCommand(const Command& command, const pagefold::cli::Arguments& arguments) {
  std::string message;
  try {
    const pagefold::ProgramLifetime lifetime;
    return command.run(arguments);
  } catch (...) {
    message = pagefold::MessageOf(std::current_exception());
  }
  std::cerr << message << '\n';
  return pagefold::cli::kExitError;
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
