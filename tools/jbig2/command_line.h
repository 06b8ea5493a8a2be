#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pagefold::jbig2 {

// A command line the program cannot act on; the message says what is wrong in plain English.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  bool symbolMode = false;
  bool lossless = false;
  double threshold = 0.85;
  std::string input;
};

// jbig2 [-s] [-l] [-t <threshold>] <input>. Raises UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

inline constexpr const char* kUsage =
    "usage: jbig2 [-s] [-l] [-t <threshold>] <input image>\n"
    "  -s  symbol mode: code repeated shapes once (text region) instead of a generic region\n"
    "  -l  lossless: with -s, code each copy that differs from its shape as a refinement, so\n"
    "      the page decodes exactly (without -s the output is always lossless)\n"
    "  -t  symbol classification threshold, 0.4 to 0.9 (default 0.85)\n"
    "The JBIG2 file is written to standard output.\n";

}  // namespace pagefold::jbig2
