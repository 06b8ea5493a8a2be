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

// File name of the pass log inside the log folder.
constexpr const char* kPassLog = "处理日志_合格.txt";

class BatchSelectionTest : public testing::CliTest {
 protected:
  // Every name gets a copy of one generated image of the given size.
  void Images(const std::vector<std::string>& names, const std::string& size) {
    CopiesOfOneImage(names, size);
  }

  // The completeness check always runs; qpdf's stricter check only runs where qpdf is installed.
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
  // The inode changes if the path is replaced by a new file, and the nanosecond time changes if it
  // is rewritten in place.
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return std::to_string(info.st_ino) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

// The PDFs that a pass log records as passed.
std::vector<std::string> RecordedPasses(const std::vector<std::string>& log) {
  // A pass is three lines in a row (PDF path, size, passed result); i + 2 < size keeps the
  // look-ahead inside the log.
  std::vector<std::string> passed;
  for (std::size_t i = 0; i + 2 < log.size(); ++i) {
    if (log[i].starts_with("转换后:") && log[i + 1].starts_with(" 大小:") &&
        log[i + 2] == "处理结果:合格") {
      passed.push_back(log[i].substr(std::string("转换后:").size()));
    }
  }
  return passed;
}

// A run killed with SIGKILL once it has recorded a pass and is writing the next PDF; a resumed
// run leaves alone every PDF that the killed run's log records as passed, and finishes the rest.
TEST_F(BatchSelectionTest, AResumedRunFinishesAKilledOneWithoutRewritingItsPdfs) {
  const std::vector<std::string> pages = {"in/p0.bmp", "in/p1.bmp", "in/p2.bmp", "in/sub/p3.bmp",
                                          "in/sub/p4.bmp"};
  // Slow enough to encode that the run can be caught in the middle.
  Images(pages, "1600x2200");
  // --resume is given to the killed run too, so both runs are started the same way.
  const std::vector<std::string> run = {"batch", "in",        "out",  "--patterns",
                                        "*.bmp", "--log-dir", "logs", "--resume"};
  ChildProcess killed = ChildProcess::Start("env", CliArgv(run), {"/dev/null", "/dev/null"});
  const std::string passLog = dir_.File("logs/") + kPassLog;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits until one pass is logged and a .part file shows that the next PDF is being written, or
  // until the deadline.
  while (std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(passLog) ||
          testing::ReadFileBytes(passLog).find("\r\n处理结果:合格\r\n") == std::string::npos ||
          FilesIn("out", ".part").empty())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // SIGKILL gives the run no chance to tidy up, so its .part file and partial logs stay behind.
  kill(killed.Pid(), SIGKILL);
  killed.WaitFor(std::chrono::seconds(10));
  std::map<std::string, std::string> finished;
  for (const std::string& pdf : RecordedPasses(FileLines(passLog))) {
    finished[pdf] = StateOf(pdf);
  }
  // At least one PDF must be finished and at least one not, or the resumed run proves nothing
  // about leaving finished work alone.
  ASSERT_FALSE(finished.empty());
  ASSERT_LT(finished.size(), pages.size());

  const auto again = Cli(run);
  EXPECT_EQ(again.exitCode, 0) << again.output;
  // The resumed run removes or finishes every .part file and ends with one complete PDF per image.
  EXPECT_THAT(FilesIn("out", ".part"), ::testing::IsEmpty());
  EXPECT_EQ(FilesIn("out", ".pdf").size(), pages.size());
  for (const std::string& pdf : FilesIn("out", ".pdf")) {
    ExpectComplete(pdf);
  }
  const std::vector<std::string> log = FileLines(passLog);
  // Each PDF the killed run had passed keeps its inode and time, and is logged exactly once as
  // left alone.
  for (const auto& [pdf, state] : finished) {
    EXPECT_EQ(StateOf(pdf), state) << pdf;
    EXPECT_EQ(std::count(log.begin(), log.end(), "已完成,跳过:" + pdf), 1) << pdf;
  }
  ASSERT_FALSE(log.empty());
  // The closing line reports as many already completed PDFs as the killed run had passed.
  EXPECT_THAT(log.back(), ::testing::EndsWith("处理完毕!其中有" + std::to_string(finished.size()) +
                                              "个已完成"));
}

// A 24x24 JPEG is not passed: its PDF is complete and newer than it, and still a resumed run
// converts it again rather than taking it as done.
TEST_F(BatchSelectionTest, AResumedRunConvertsANotPassedImageAgain) {
  // A 24x24 image at quality 50 is not passed, so the run ends with exit code 1.
  std::filesystem::create_directories(dir_.File("in"));
  const auto made = RunCommand(
      {"convert", "-size", "24x24", "xc:red", "-quality", "50", dir_.File("in/tiny.jpg")});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<std::string> run = {"batch", "in", "out", "--log-dir", "logs", "--resume"};
  const auto first = Cli(run);
  ASSERT_EQ(first.exitCode, 1) << first.output;
  // The PDF is written to its end even though it failed, which is what makes this resume case a
  // trap.
  ASSERT_TRUE(PdfIsComplete(dir_.File("out/tiny.pdf")));

  const auto again = Cli(run);
  EXPECT_EQ(again.exitCode, 1) << again.output;
  // No skip line: a not-passed record is never taken as done.
  EXPECT_THAT(again.output, ::testing::Not(::testing::HasSubstr("已完成,跳过:")));
  const std::vector<std::string> failLog = FileLines(dir_.File("logs/处理日志_不合格.txt"));
  EXPECT_EQ(std::count(failLog.begin(), failLog.end(), "转换后:" + dir_.File("out/tiny.pdf")), 1);
  // The closing line of the pass log counts one image not passed.
  EXPECT_THAT(FileLines(dir_.File("logs/") + kPassLog).back(),
              ::testing::EndsWith("处理完毕!其中有1个不合格"));
}

// Two runs at once on one log folder: the second finds the usual logs held by the first (kept
// stopped meanwhile) and writes a pair named with its process id, which it names in its log;
// each pair holds its own run's entries alone.
TEST_F(BatchSelectionTest, TwoRunsOnOneLogFolderEachKeepTheirOwnRecord) {
  // Seconds of work for the first run, which is stopped long before it is done.
  Images({"in/a.bmp", "in/b.bmp"}, "1600x2200");
  // The second run's images are small so that it finishes quickly while the first is stopped.
  Images({"other/x.bmp", "other/y.bmp"}, "400x300");
  ChildProcess first = ChildProcess::Start(
      "env",
      CliArgv({"batch", "in", "out", "--patterns", "*.bmp", "--log-dir", "logs", "--jobs", "1"}),
      {"/dev/null", "/dev/null"});
  const std::string passLog = dir_.File("logs/") + kPassLog;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The image-count line shows the first run has opened and begun writing the usual logs.
  while (std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(passLog) ||
          testing::ReadFileBytes(passLog).find("共2个图像") == std::string::npos)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // SIGSTOP keeps the first run holding its logs for the whole of the second run.
  kill(first.Pid(), SIGSTOP);
  const auto second =
      Cli({"batch", "other", "out2", "--patterns", "*.bmp", "--log-dir", "logs", "--jobs", "1"});
  // The first run is resumed so it can finish and release its logs.
  kill(first.Pid(), SIGCONT);
  // WaitFor gives nothing back if the run is still going after two minutes.
  const std::optional<ExitStatus> firstEnded = first.WaitFor(std::chrono::seconds(120));
  ASSERT_TRUE(firstEnded && firstEnded->exited);
  EXPECT_EQ(firstEnded->exitCode, 0);
  EXPECT_EQ(second.exitCode, 0) << second.output;

  std::vector<std::string> names;
  for (const std::string& path : FilesIn("logs", ".txt")) {
    names.push_back(path.substr(path.rfind('/') + 1));
  }
  // Two usual logs from the first run and a pid-named pair from the second.
  ASSERT_EQ(names.size(), 4u);
  // In byte order: the fail logs, then the pass logs, each the usual name first.
  const std::string prefix = "处理日志_合格_";
  // In byte order the pid-named pass log comes last; removing its prefix and the four bytes of
  // ".txt" leaves the pid.
  const std::string pid = names[3].substr(prefix.size(), names[3].size() - prefix.size() - 4);
  EXPECT_EQ(names,
            (std::vector<std::string>{"处理日志_不合格.txt", "处理日志_不合格_" + pid + ".txt",
                                      "处理日志_合格.txt", "处理日志_合格_" + pid + ".txt"}));
  const std::vector<std::string> firstLog = FileLines(passLog);
  const std::vector<std::string> secondLog =
      FileLines(dir_.File("logs/处理日志_合格_" + pid + ".txt"));
  // The image file names a log records, sorted so the order of conversion does not matter.
  const auto images = [](const std::vector<std::string>& log) {
    std::vector<std::string> named;
    for (const std::string& line : log) {
      if (line.starts_with("原图像:")) {
        named.push_back(line.substr(line.rfind('/') + 1));
      }
    }
    std::sort(named.begin(), named.end());
    return named;
  };
  EXPECT_EQ(images(firstLog), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(images(secondLog), (std::vector<std::string>{"x.bmp", "y.bmp"}));
  // The line that names the second run's own log files, expected as the third line of its pass log
  // and in its output.
  const std::string named =
      "日志文件:处理日志_合格_" + pid + ".txt,处理日志_不合格_" + pid + ".txt";
  ASSERT_GE(secondLog.size(), 3u);
  EXPECT_EQ(secondLog[2], named);
  EXPECT_THAT(second.output, ::testing::HasSubstr(named));
  // The first run used the usual names, so it writes no such line.
  EXPECT_EQ(std::count_if(firstLog.begin(), firstLog.end(),
                          [](const std::string& line) { return line.starts_with("日志文件:"); }),
            0);
}

// Each shard run gets its own log folder so that its pass and fail logs hold only its images.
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
    // Exit code 2 means the arguments were refused; 0 or 1 are both allowed here.
    EXPECT_NE(result.exitCode, 2) << result.output;
    const std::vector<std::string> log = FileLines(dir_.File(logs + "/") + kPassLog);
    const std::vector<std::string> failLog = FileLines(dir_.File(logs + "/处理日志_不合格.txt"));
    std::size_t inShard = 0;
    // A failed image is logged in the fail log, so both logs are counted.
    for (const std::vector<std::string>* lines : {&log, &failLog}) {
      for (const std::string& line : *lines) {
        if (line.starts_with("原图像:")) {
          ++converted[line.substr(std::string("原图像:").size())];
          ++inShard;
        }
      }
    }
    ASSERT_GE(log.size(), 4u);
    // The count line gives all nine images, and the next line gives the shard and how many of them
    // fall in it.
    EXPECT_EQ(log[2], "共9个图像");
    EXPECT_EQ(log[3], "分片:" + shard + ",本分片" + std::to_string(inShard) + "个图像");
  }
  // Across the three shards, every image is converted once and no other path appears.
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
  // No names, so this only makes image.bmp to convert from.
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
        // The line for an output name that clashes with another image of the same run.
        clashes += line.starts_with("输出文件与本次处理的另一图像的输出重名") ? 1 : 0;
        for (int i = 0; i < kPairs; ++i) {
          // The trailing dot after the number keeps p1 from matching p10 and p11.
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
  // Exactly one clash per pair shows that both images of each pair reached the same run.
  EXPECT_EQ(clashes, kPairs) << allLogs;
  EXPECT_EQ(FilesIn("out", ".pdf").size(), static_cast<std::size_t>(kPairs));
}

TEST_F(BatchSelectionTest, MalformedShardsAndALogFolderThatIsAFileAreRefused) {
  Images({"in/a.bmp"}, "40x30");
  testing::WriteFileBytes(dir_.File("a file"), "");
  // Each case must fail with exit code 2 and print its own message.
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
    // The last flag labels the failing case.
    EXPECT_EQ(result.exitCode, 2) << flags.back();
    EXPECT_THAT(result.output, ::testing::HasSubstr(message)) << flags.back();
  }
  // A refused run never creates the output folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
}

}  // namespace
}  // namespace pagefold
