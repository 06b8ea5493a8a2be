#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/conversion_options.h"

namespace pagefold::cli {

struct ParsedArguments {
  ConversionOptions options;
  std::vector<std::string> positional;
  std::optional<int> jobs;  // --jobs N of a batch run: images converted side by side
};

// Reads the conversion flags (--colour-factor N, --bw-jbig2, ...) among the arguments, with
// --patterns and --jobs for a batch run (acceptPatterns); the others are kept as positional.
// Nothing, with the reason in `error`, when a flag is unknown or its value is out of range.
std::optional<ParsedArguments> ParseConversionFlags(const std::vector<std::string>& arguments,
                                                    bool acceptPatterns, std::string& error);

// The path made absolute: the conversion works on absolute paths only.
std::string AbsolutePath(const std::string& path);

// The flags as the usage text lists them.
extern const char* const kConversionFlagsUsage;

}  // namespace pagefold::cli
