/*
 * Command that builds a multipage TIFF: the first argument is the output and every later one an
 * input, each made absolute before BuildMultipageTiff joins them, with progress ignored and each
 * source the builder reports printed to standard error.
 */
#include <iostream>

#include "cli/commands.h"
#include "cli/conversion_flags.h"
#include "tifftool/multipage_tiff.h"
#include "util/error.h"

namespace pagefold::cli {

int RunTiffCommand(const Arguments& arguments) {
  // Needs an output and at least one input.
  if (arguments.size() < 2) {
    std::cerr << "usage: pagefold-cli tiff OUTPUT INPUT...\n";
    return kExitError;
  }
  std::vector<std::string> sources;
  for (auto source = arguments.begin() + 1; source != arguments.end(); ++source) {
    sources.push_back(AbsolutePath(*source));
  }
  // Only Error is caught and printed; any other exception passes to the caller.
  try {
    BuildMultipageTiff(
        sources, AbsolutePath(arguments[0]), [](int) {},
        [](const std::string& source) { std::cerr << source << '\n'; });
  } catch (const Error& error) {
    std::cerr << error.what() << '\n';
    return kExitError;
  }
  return kExitOk;
}

}  // namespace pagefold::cli
