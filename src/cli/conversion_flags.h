#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/run_selection.h"
#include "engine/conversion_options.h"

namespace pagefold::cli {

struct ParsedArguments {
  ConversionOptions options;
  std::vector<std::string> positional;
  RunSelection selection;
  std::string logFolder;    // empty for the folder beside the program
  std::optional<int> jobs;  // --jobs N of a batch run: images converted side by side
};

// Reads the conversion flags (--colour-factor N, --bw-jbig2, ...) among the arguments, and with
// `acceptBatchFlags` those of folder runs (--patterns, --jobs, --resume, --shard, --log-dir); the
// others are kept as positional. Nothing, with the reason in `error`, when a flag is unknown or
// its value is out of range.
std::optional<ParsedArguments> ParseConversionFlags(const std::vector<std::string>& arguments,
                                                    bool acceptBatchFlags, std::string& error);

// The path made absolute: the conversion works on absolute paths only.
std::string AbsolutePath(const std::string& path);

// The flags as the usage text lists them.
extern const char* const kConversionFlagsUsage;

}  // namespace pagefold::cli
