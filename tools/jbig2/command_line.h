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
  std::vector<std::string> inputs;
};

// jbig2 [-s] [-l] [-t <threshold>] <input>... Raises UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

inline constexpr const char* kUsage =
    "usage: jbig2 [-s] [-l] [-t <threshold>] <input image>...\n"
    "  -s  symbol mode: code repeated shapes once (text region) instead of a generic region\n"
    "  -l  lossless: with -s, code each copy that differs from its shape as a refinement, so\n"
    "      the page decodes exactly (without -s the output is always lossless)\n"
    "  -t  symbol classification threshold, 0.4 to 0.9 (default 0.85)\n"
    "Every page of every input image (all frames of a multi-page TIFF), in the order given,\n"
    "becomes one page of the JBIG2 file, which is written to standard output. With several\n"
    "pages in symbol mode, the symbols found on more than one page are coded once in a symbol\n"
    "dictionary shared by all pages (with -l each page keeps symbols of its own).\n";

}  // namespace pagefold::jbig2
