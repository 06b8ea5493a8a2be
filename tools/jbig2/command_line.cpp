/*
 * Parses the jbig2 tool's arguments in one pass. -s and -l set flags, and -t consumes the next
 * argument as a threshold. Any other argument that starts with '-' and is longer than one
 * character is rejected. Everything else, including a lone '-', is an input. Each problem raises
 * UsageError.
 */
#include "jbig2/command_line.h"

#include <charconv>
#include <cmath>

namespace pagefold::jbig2 {
namespace {

constexpr double kLowestThreshold = 0.4;
constexpr double kHighestThreshold = 0.9;

double ParseThreshold(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars must consume the whole text, so "0.5x" is rejected. Empty text, values from_chars
  // reports as errors, and infinities or NaN are rejected too.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
    throw UsageError("the threshold '" + text + "' is not a number");
  }
  if (value < kLowestThreshold || value > kHighestThreshold) {
    throw UsageError("the threshold " + text + " is outside the range 0.4 to 0.9");
  }
  return value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-s") {
      line.symbolMode = true;
    } else if (argument == "-l") {
      line.lossless = true;
    } else if (argument == "-t") {
      if (i + 1 == arguments.size()) {
        throw UsageError("the option -t needs a threshold value");
      }
      line.threshold = ParseThreshold(arguments[++i]);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option '" + argument + "'");
    } else {
      line.inputs.push_back(argument);
    }
  }
  if (line.inputs.empty()) {
    throw UsageError("no input image given");
  }
  return line;
}

}  // namespace pagefold::jbig2
