// examples/parallel-shards.sh as a user runs it on one machine: GNU parallel runs the shards of
// a folder run side by side and the shards' logs are joined.
#include <filesystem>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_test_fixture.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::FileLines;
using testing::RunCommand;

class ShardedExampleTest : public testing::CliTest {};

TEST_F(ShardedExampleTest, ThreeLocalShardsConvertEveryImageOnceAndJoinTheirLogs) {
  if (!testing::HaveProgram("parallel")) {
    GTEST_SKIP() << "GNU parallel is not installed";
  }
  const std::vector<std::string> images = {"in/a.bmp", "in/b.bmp",   "in/c.bmp",
                                           "in/d.bmp", "in/s/e.bmp", "in/s/f.bmp"};
  CopiesOfOneImage(images, "60x40");
  // env -C runs the script in the test folder with data_ and PAGEFOLD_CLI set; the arguments are
  // input, output, log folder and shard count 3, and everything after -- goes to every shard.
  const auto run = RunCommand({"env", "-C", dir_.Path().string(), data_,
                               std::string("PAGEFOLD_CLI=") + PAGEFOLD_CLI,
                               PAGEFOLD_SOURCE_DIR "/examples/parallel-shards.sh", "in", "out",
                               "logs", "3", "--", "--patterns", "*.bmp"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(FilesIn("out", ".pdf").size(), images.size());

  // Counts the source lines for each image across both joined logs; exactly one per image means no
  // shard skipped an image or converted one twice. An image with no line reads as 0 through
  // operator[].
  std::map<std::string, int> named;
  for (const char* log : {"处理日志_合格.txt", "处理日志_不合格.txt"}) {
    for (const std::string& line : FileLines(dir_.File(std::string("logs/") + log))) {
      for (const std::string& image : images) {
        if (line == "原图像:" + dir_.File(image)) {
          ++named[image];
        }
      }
    }
  }
  for (const std::string& image : images) {
    EXPECT_EQ(named[image], 1) << image;
  }
}

}  // namespace
}  // namespace pagefold
