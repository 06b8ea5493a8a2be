#include <chrono>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>

#include "cli/commands.h"
#include "engine/program_lifetime.h"
#include "platform/instance_lock.h"

namespace {

constexpr std::string_view kUsage =
    "pagefold-cli: turns raster images into compact PDFs.\n"
    "\n"
    "usage:\n"
    "  pagefold-cli probe FILE [INDEX]   print the parameters of image INDEX (default 0)\n"
    "  pagefold-cli check FILE           print the number of images in FILE\n"
    "  pagefold-cli convert IMAGE PDF [options]\n"
    "                                    convert one image file into one PDF\n"
    "  pagefold-cli batch INPUT OUTPUTDIR [options] [--patterns TEXT]\n"
    "                                    convert an image file or a folder tree of images;\n"
    "                                    the logs go beside the program\n"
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
  // Conversions share the work files, the temporary folder and the tool folders with every
  // other run of the program, so they run one at a time.
  bool runsAlone;
};

constexpr Command kCommands[] = {
    {"probe", pagefold::cli::RunProbeCommand, false},
    {"check", pagefold::cli::RunCheckCommand, false},
    {"convert", pagefold::cli::RunConvertCommand, true},
    {"batch", pagefold::cli::RunBatchCommand, true},
    {"ocr", pagefold::cli::RunOcrCommand, true},
    {"tiff", pagefold::cli::RunTiffCommand, false},
};

// Waits until no other run of the program holds the single-instance lock.
pagefold::InstanceLock WaitForRunLock() {
  bool told = false;
  for (;;) {
    if (std::optional<pagefold::InstanceLock> lock =
            pagefold::InstanceLock::TryAcquire("qxware_pagefold")) {
      return std::move(*lock);
    }
    if (!told) {
      std::cerr << "waiting for another pagefold run to finish\n";
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int RunAlone(const Command& command, const pagefold::cli::Arguments& arguments) {
  const pagefold::InstanceLock lock = WaitForRunLock();
  // Released before the lock, so that the work files go while this run still owns them.
  const pagefold::ProgramLifetime lifetime;
  return command.run(arguments);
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
      return command.runsAlone ? RunAlone(command, arguments) : command.run(arguments);
    }
  }
  std::cerr << "unknown command: " << name << "\n\n" << kUsage;
  return pagefold::cli::kExitError;
}
