/*
 * Reads every page of each input image in command-line order, turns each into a bilevel bitmap,
 * encodes all pages as one JBIG2 stream and writes it to standard output. A command-line problem
 * prints the message and usage text and exits with 2; any failure after that, whether reading,
 * encoding or writing, prints the message and exits with 1; success exits with 0.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "image/convert.h"
#include "image/image_reader.h"
#include "jbig2/command_line.h"
#include "jbig2/multi_page_encoder.h"

namespace {

using pagefold::jbig2::CommandLine;

// Thrown for anything that stops the run after the command line was accepted.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every page of the image, in order: all frames of a multi-page file.
void ReadPages(const std::string& path, std::vector<pagefold::BilevelBitmap>& pages) {
  std::error_code error;
  // The error_code overload makes a filesystem failure read as "not a file" here instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, error)) {
    throw RunError("the input image '" + path + "' does not exist or is not a file");
  }
  const std::optional<pagefold::ImageInfo> info = pagefold::ReadImageInfo(path, 0);
  // When the image information cannot be read, one page is assumed, so that page's decode failure
  // reports the error.
  const int count = info ? info->ImageCount : 1;
  for (int index = 0; index < count; ++index) {
    std::optional<pagefold::DecodedImage> image = pagefold::DecodeImage(path, index);
    if (!image) {
      throw RunError("the input image '" + path + "' cannot be read or decoded" +
                     (count > 1 ? " (page " + std::to_string(index + 1) + ")" : ""));
    }
    pages.push_back(pagefold::ThresholdToBilevel(image->bitmap, 128));
  }
}

void WriteToStandardOutput(const std::vector<std::uint8_t>& bytes) {
  // The flush is checked too, since buffered bytes can fail only when they are flushed.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    throw RunError("writing the JBIG2 data to standard output failed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program name, is skipped.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  CommandLine line;
  try {
    line = pagefold::jbig2::ParseCommandLine(arguments);
  } catch (const pagefold::jbig2::UsageError& error) {
    std::fprintf(stderr, "jbig2: %s\n%s", error.what(), pagefold::jbig2::kUsage);
    return 2;
  }
  try {
    std::vector<pagefold::BilevelBitmap> pages;
    for (const std::string& input : line.inputs) {
      ReadPages(input, pages);
    }
    pagefold::jbig2::EncoderOptions options;
    options.symbolMode = line.symbolMode;
    options.threshold = line.threshold;
    options.lossless = line.lossless;
    WriteToStandardOutput(pagefold::jbig2::EncodeJbig2Pages(pages, options));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "jbig2: %s\n", error.what());
    return 1;
  }
  return 0;
}
