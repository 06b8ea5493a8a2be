// Converts one image the way the program does, with or without layered pages, and prints the
// PDF's size: the step of mrc_vs_djvu.sh that needs the engine itself.
//   bench_mrc_convert SOURCE PDF plain|mrc [jpeg|jp2 [colour factor [grey factor]]]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "engine/image_to_pdf.h"
#include "store/deployment.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SOURCE PDF plain|mrc [jpeg|jp2 [colour [grey factor]]]\n",
                 argv[0]);
    return 2;
  }
  pagefold::ConversionOptions options;
  options.Mrc = std::string(argv[3]) == "mrc";
  options.ColourAsJpeg2000 = !(argc > 4 && std::string(argv[4]) == "jpeg");
  if (argc > 5) {
    options.ColourFactor = std::atoi(argv[5]);
  }
  if (argc > 6) {
    options.GreyFactor = std::atoi(argv[6]);
  }
  try {
    pagefold::ToolDeployment tools;
    const std::string encoder = tools.DeployJbig2Encoder();
    pagefold::ConvertImageToPdf(tools, encoder, "", argv[1], argv[2], options, nullptr);
    std::printf("%ju\n", static_cast<std::uintmax_t>(std::filesystem::file_size(argv[2])));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
