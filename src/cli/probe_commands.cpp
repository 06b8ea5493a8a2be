/*
 * Runs the probe and check commands. probe reads the parameters of one image in a file with
 * ProbeImage and prints them as "Name: value" lines, with the class ImageClassOf gives. check
 * prints what CheckImageFile returns. Only Error is caught and printed here; other exceptions
 * reach RunCommand in main.
 */
#include <charconv>
#include <iostream>

#include "cli/commands.h"
#include "engine/image_class.h"
#include "image/image_probe.h"
#include "util/error.h"

namespace pagefold::cli {
namespace {

// Any whole int is accepted, negative included; no range check here. Empty text fails.
bool ParseIndex(const std::string& text, int& index) {
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, index);
  return error == std::errc() && rest == end;
}

void PrintInfo(const ImageInfo& info) {
  std::cout << "Format: " << FormatName(info.Format) << '\n'
            << "Width: " << info.Width << '\n'
            << "Height: " << info.Height << '\n'
            << "DpiX: " << info.DpiX << '\n'
            << "DpiY: " << info.DpiY << '\n'
            << "BitsPerSample: " << info.BitsPerSample << '\n'
            << "SamplesPerPixel: " << info.SamplesPerPixel << '\n'
            << "ImageCount: " << info.ImageCount << '\n'
            << "ImageIndex: " << info.ImageIndex << '\n'
            << "Class: " << ImageClassName(ImageClassOf(info, false)) << '\n'
            << "PixelFormat: " << DescribePixelFormat(info) << '\n';
}

}  // namespace

int RunProbeCommand(const Arguments& arguments) {
  int index = 0;
  // Index defaults to 0 when only FILE is given; a third argument or a non-number index prints the
  // usage.
  if (arguments.empty() || arguments.size() > 2 ||
      (arguments.size() == 2 && !ParseIndex(arguments[1], index))) {
    std::cerr << "usage: pagefold-cli probe FILE [INDEX]\n";
    return kExitError;
  }
  try {
    PrintInfo(ProbeImage(arguments[0], index));
    return kExitOk;
  } catch (const Error& error) {
    std::cerr << error.what() << '\n';
    return kExitError;
  }
}

int RunCheckCommand(const Arguments& arguments) {
  if (arguments.size() != 1) {
    std::cerr << "usage: pagefold-cli check FILE\n";
    return kExitError;
  }
  try {
    std::cout << CheckImageFile(arguments[0]) << '\n';
    return kExitOk;
  } catch (const Error& error) {
    std::cerr << error.what() << '\n';
    return kExitError;
  }
}

}  // namespace pagefold::cli
