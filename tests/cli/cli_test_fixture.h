#pragma once

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "support/test_support.h"

// What the tests of pagefold-cli share: a folder of their own that the program runs in, with its
// own deployed tools, and the ways to look at what a run left there.
namespace pagefold::testing {

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
    data_ = "XDG_DATA_HOME=" + dir_.File("data");
  }

  // pagefold-cli with `arguments` inside the test's folder, through env; with a runtime folder
  // of its own when one is given.
  std::vector<std::string> CliArgv(const std::vector<std::string>& arguments,
                                   const std::string& runtime = "") const {
    std::vector<std::string> argv = {"env", "-C", dir_.Path().string(), data_};
    if (!runtime.empty()) {
      argv.push_back("XDG_RUNTIME_DIR=" + runtime);
    }
    argv.push_back(PAGEFOLD_CLI);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  CommandResult Cli(const std::vector<std::string>& arguments) {
    return RunCommand(CliArgv(arguments));
  }

  // Colour pages slow enough to encode that a run can be caught in the middle: copies of one
  // generated image, which is quicker than generating each.
  void CopiesOfOneImage(const std::vector<std::string>& names, const std::string& size) {
    const auto made = RunCommand(
        {"convert", "-size", size, "plasma:fractal", "-seed", "7", dir_.File("image.bmp")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    for (const std::string& name : names) {
      std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
      std::filesystem::copy_file(dir_.File("image.bmp"), dir_.File(name));
    }
  }

  // page.tif: an uncompressed bilevel page, whose PDF is far smaller. Returns its bytes.
  std::string BilevelPage() {
    const auto made = RunCommand({"convert", "-size", "600x400", "xc:white", "-fill", "black",
                                  "-draw", "rectangle 50,50 300,200", "-type", "Bilevel", "-depth",
                                  "1", "-compress", "none", dir_.File("page.tif")});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return ReadFileBytes(dir_.File("page.tif"));
  }

  // The files below `folder` whose names end in `ending`, in path order.
  std::vector<std::string> FilesIn(const std::string& folder, const std::string& ending) const {
    std::vector<std::string> found;
    if (!std::filesystem::exists(dir_.File(folder))) {
      return found;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.File(folder))) {
      if (entry.path().filename().string().ends_with(ending)) {
        found.push_back(entry.path().string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // Kills the run with SIGKILL while it writes into `folder`: once one PDF is finished and the
  // next is under way.
  void KillWhileWriting(ChildProcess& run, const std::string& folder) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           (FilesIn(folder, ".pdf").empty() || FilesIn(folder, ".part").empty())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(run.Pid(), SIGKILL);
    run.WaitFor(std::chrono::seconds(10));
  }

  ScopedTempDir dir_;
  std::string data_;
};

}  // namespace pagefold::testing
