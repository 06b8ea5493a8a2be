// pagefold-cli batch with --resume after a killed run, --shard K/N across several runs and
// --log-dir.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_test_fixture.h"
#include "pdf/pdf_completeness.h"
#include "platform/child_process.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::FileLines;
using testing::RunCommand;

constexpr const char* kPassLog = "处理日志_合格.txt";

class BatchSelectionTest : public testing::CliTest {
 protected:
  void Images(const std::vector<std::string>& names, const std::string& size) {
    CopiesOfOneImage(names, size);
  }

  void ExpectComplete(const std::string& pdf) {
    EXPECT_TRUE(PdfIsComplete(pdf)) << pdf;
    if (testing::HaveProgram("qpdf")) {
      const auto check = RunCommand({"qpdf", "--check", pdf});
      EXPECT_EQ(check.exitCode, 0) << pdf << "\n" << check.output;
    }
  }
};

// Which file a path names, and when it was last written to the nanosecond.
std::string StateOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return std::to_string(info.st_ino) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

TEST_F(BatchSelectionTest, AResumedRunFinishesAKilledOneWithoutRewritingItsPdfs) {
  const std::vector<std::string> pages = {"in/p0.bmp", "in/p1.bmp", "in/p2.bmp", "in/sub/p3.bmp",
                                          "in/sub/p4.bmp"};
  // Slow enough to encode that the run can be caught in the middle.
  Images(pages, "1600x2200");
  const std::vector<std::string> run = {"batch", "in",        "out",  "--patterns",
                                        "*.bmp", "--log-dir", "logs", "--resume"};
  ChildProcess killed = ChildProcess::Start("env", CliArgv(run), {"/dev/null", "/dev/null"});
  KillWhileWriting(killed, "out");
  std::map<std::string, std::string> finished;
  for (const std::string& pdf : FilesIn("out", ".pdf")) {
    finished[pdf] = StateOf(pdf);
  }
  ASSERT_FALSE(finished.empty());
  ASSERT_LT(finished.size(), pages.size());

  const auto again = Cli(run);
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_THAT(FilesIn("out", ".part"), ::testing::IsEmpty());
  EXPECT_EQ(FilesIn("out", ".pdf").size(), pages.size());
  for (const std::string& pdf : FilesIn("out", ".pdf")) {
    ExpectComplete(pdf);
  }
  const std::vector<std::string> log = FileLines(dir_.File("logs/") + kPassLog);
  for (const auto& [pdf, state] : finished) {
    EXPECT_EQ(StateOf(pdf), state) << pdf;
    EXPECT_EQ(std::count(log.begin(), log.end(), "已完成,跳过:" + pdf), 1) << pdf;
  }
  ASSERT_FALSE(log.empty());
  EXPECT_THAT(log.back(), ::testing::EndsWith("处理完毕!其中有" + std::to_string(finished.size()) +
                                              "个已完成"));
}

TEST_F(BatchSelectionTest, ThreeShardsConvertEveryImageExactlyOnce) {
  std::vector<std::string> images;
  for (const char* name :
       {"a", "b", "c", "d", "e", "2019/a", "2019/b", "档案/第1卷", "档案/第2卷"}) {
    images.push_back(std::string("in/") + name + ".bmp");
  }
  Images(images, "40x30");
  std::map<std::string, int> converted;
  for (int index = 1; index <= 3; ++index) {
    const std::string shard = std::to_string(index) + "/3";
    const std::string logs = "logs/" + std::to_string(index);
    const auto result =
        Cli({"batch", "in", "out", "--patterns", "*.bmp", "--shard", shard, "--log-dir", logs});
    EXPECT_NE(result.exitCode, 2) << result.output;
    const std::vector<std::string> log = FileLines(dir_.File(logs + "/") + kPassLog);
    const std::vector<std::string> failLog = FileLines(dir_.File(logs + "/处理日志_不合格.txt"));
    std::size_t inShard = 0;
    for (const std::vector<std::string>* lines : {&log, &failLog}) {
      for (const std::string& line : *lines) {
        if (line.starts_with("原图像:")) {
          ++converted[line.substr(std::string("原图像:").size())];
          ++inShard;
        }
      }
    }
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2], "共9个图像");
    EXPECT_EQ(log[3], "分片:" + shard + ",本分片" + std::to_string(inShard) + "个图像");
  }
  ASSERT_EQ(converted.size(), images.size());
  for (const std::string& image : images) {
    EXPECT_EQ(converted[dir_.File(image)], 1) << image;
  }
  EXPECT_EQ(FilesIn("out", ".pdf").size(), images.size());
}

// p0.tif and p0.jpg both make out/p0.pdf. Split over two shards, each would write it and log
// it as passed; in one shard the run itself sees the clash and writes the PDF once.
TEST_F(BatchSelectionTest, ImagesThatMakeOnePdfAreLeftToOneShard) {
  constexpr int kPairs = 12;
  CopiesOfOneImage({}, "40x30");
  for (const char* kind : {"tif", "jpg"}) {
    const auto made =
        RunCommand({"convert", dir_.File("image.bmp"), dir_.File(std::string("image.") + kind)});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::filesystem::create_directories(dir_.File("in"));
    for (int i = 0; i < kPairs; ++i) {
      std::filesystem::copy_file(dir_.File(std::string("image.") + kind),
                                 dir_.File("in/p" + std::to_string(i) + "." + kind));
    }
  }
  std::map<int, std::set<int>> shardsOfPair;
  std::map<int, int> converted;
  int clashes = 0;
  std::string allLogs;  // shown when a check fails
  for (int index = 1; index <= 3; ++index) {
    const std::string logs = "logs/" + std::to_string(index);
    const auto result =
        Cli({"batch", "in", "out", "--shard", std::to_string(index) + "/3", "--log-dir", logs});
    ASSERT_TRUE(std::filesystem::exists(dir_.File(logs + "/") + kPassLog)) << result.output;
    for (const char* name : {kPassLog, "处理日志_不合格.txt"}) {
      for (const std::string& line : FileLines(dir_.File(logs + "/") + name)) {
        allLogs += line + "\n";
        clashes += line.starts_with("输出文件与本次处理的另一图像的输出重名") ? 1 : 0;
        for (int i = 0; i < kPairs; ++i) {
          const std::string image = dir_.File("in/p" + std::to_string(i) + ".");
          if (line.find(image) != std::string::npos) {
            shardsOfPair[i].insert(index);
          }
          converted[i] += line.starts_with("原图像:" + image) ? 1 : 0;
        }
      }
    }
  }
  for (int i = 0; i < kPairs; ++i) {
    EXPECT_EQ(shardsOfPair[i].size(), 1u) << "p" << i << " in more than one shard";
    EXPECT_EQ(converted[i], 1) << "p" << i << "\n" << allLogs;
  }
  EXPECT_EQ(clashes, kPairs) << allLogs;
  EXPECT_EQ(FilesIn("out", ".pdf").size(), static_cast<std::size_t>(kPairs));
}

TEST_F(BatchSelectionTest, MalformedShardsAndALogFolderThatIsAFileAreRefused) {
  Images({"in/a.bmp"}, "40x30");
  testing::WriteFileBytes(dir_.File("a file"), "");
  const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
      {{"--shard", "0/3"}, "分片参数错误"},
      {{"--shard", "4/3"}, "分片参数错误"},
      {{"--shard", "1/0"}, "分片参数错误"},
      {{"--shard", "one/3"}, "分片参数错误"},
      {{"--shard", "1/3/3"}, "分片参数错误"},
      {{"--shard", "-1/3"}, "分片参数错误"},
      {{"--shard"}, "分片参数错误"},
      {{"--log-dir", "a file"}, "日志目录不是文件夹!"},
      {{"--log-dir"}, "日志目录为空!"},
      {{"--colour-factor", "1001"}, "参数错误,--colour-factor应为0到1000的整数"},
      {{"--patterns"}, "参数错误,--patterns应为图像类型"},
      {{"--no-such-flag"}, "未知参数:--no-such-flag"},
  };
  for (const auto& [flags, message] : refusals) {
    std::vector<std::string> arguments = {"batch", "in", "out"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    const auto result = Cli(arguments);
    EXPECT_EQ(result.exitCode, 2) << flags.back();
    EXPECT_THAT(result.output, ::testing::HasSubstr(message)) << flags.back();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
}

}  // namespace
}  // namespace pagefold
