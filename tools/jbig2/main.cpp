#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/command_line.h"
#include "jbig2/jbig2_encoder.h"

namespace {

using pagefold::jbig2::CommandLine;

// Thrown for anything that stops the run after the command line was accepted.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

pagefold::BilevelBitmap ReadPage(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw RunError("the input image '" + path + "' does not exist or is not a file");
  }
  std::optional<pagefold::DecodedImage> image = pagefold::DecodeImage(path, 0);
  if (!image) {
    throw RunError("the input image '" + path + "' cannot be read or decoded");
  }
  return pagefold::ThresholdToBilevel(image->bitmap, 128);
}

void WriteToStandardOutput(const std::vector<std::uint8_t>& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    throw RunError("writing the JBIG2 data to standard output failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line;
  try {
    line = pagefold::jbig2::ParseCommandLine(arguments);
  } catch (const pagefold::jbig2::UsageError& error) {
    std::fprintf(stderr, "jbig2: %s\n%s", error.what(), pagefold::jbig2::kUsage);
    return 2;
  }
  try {
    const pagefold::BilevelBitmap page = ReadPage(line.input);
    pagefold::jbig2::EncoderOptions options;
    options.symbolMode = line.symbolMode;
    options.threshold = line.threshold;
    options.lossless = line.lossless;
    WriteToStandardOutput(pagefold::jbig2::EncodeJbig2File(page, options));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "jbig2: %s\n", error.what());
    return 1;
  }
  return 0;
}
