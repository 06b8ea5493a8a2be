#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/image_to_pdf.h"
#include "store/deployment.h"
#include "util/error.h"

// This program links pagefold_engine and GoogleTest, nothing else: it builds only when the engine
// brings every library that ConvertImageToPdf needs.
namespace pagefold {
namespace {

TEST(EngineLinksAlone, ConvertImageToPdfRuns) {
  const std::string path =
      ::testing::TempDir() + "engine_links_alone_" + std::to_string(getpid()) + ".bmp";
  std::ofstream(path) << "never read";
  ToolDeployment tools;
  std::string message = "(no error)";
  try {
    // Refused before any tool is deployed or the file is read.
    ConvertImageToPdf(tools, "", "", path, path, ConversionOptions{}, nullptr);
  } catch (const Error& error) {
    message = error.what();
  }
  std::filesystem::remove(path);
  EXPECT_EQ(message, "输出文件就是源文件,不能覆盖!" + path);
}

}  // namespace
}  // namespace pagefold
