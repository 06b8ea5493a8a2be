// pagefold-cli under the conditions a real archive meets: hostile file names, conversions onto
// their own source, too little memory, a kill or a stop signal in the middle of a run, and two
// runs at once.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_test_fixture.h"
#include "platform/child_process.h"
#include "platform/host_name.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::FileLines;
using testing::ReadFileBytes;
using testing::RunCommand;
using testing::WriteFileBytes;

class RunSafetyTest : public testing::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    for (const char* tool : {"qpdf", "pdfimages"}) {
      if (!testing::HaveProgram(tool)) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    page_ = BilevelPage();
  }

  void ColourPages(const std::string& folder, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(folder + "/p" + std::to_string(i) + ".bmp");
    }
    CopiesOfOneImage(names, "1600x2200");
  }

  void ExpectWholePdfWithOneImage(const std::string& pdf) {
    const auto check = RunCommand({"qpdf", "--check", pdf});
    EXPECT_EQ(check.exitCode, 0) << pdf << "\n" << check.output;
    const auto images = RunCommand({"pdfimages", "-list", pdf});
    EXPECT_EQ(std::count(images.output.begin(), images.output.end(), '\n'), 3) << pdf << "\n"
                                                                               << images.output;
  }

  std::string page_;
};

struct NameCase {
  const char* label;
  std::vector<std::string> images;      // copies of the test page, to stay as they are
  std::vector<std::string> bystanders;  // unrelated files, to stay as they are
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> made;  // PDFs the run must write
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.label;
}

class FileNames : public RunSafetyTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FileNames, ConvertWhatIsNamedAndTouchNothingElse) {
  const NameCase& c = GetParam();
  for (const std::string& image : c.images) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(image)).parent_path());
    WriteFileBytes(dir_.File(image), page_);
  }
  for (const std::string& bystander : c.bystanders) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(bystander)).parent_path());
    WriteFileBytes(dir_.File(bystander), "keep");
  }
  const auto result = Cli(c.arguments);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  for (const std::string& image : c.images) {
    EXPECT_EQ(ReadFileBytes(dir_.File(image)), page_) << image;
  }
  for (const std::string& bystander : c.bystanders) {
    EXPECT_EQ(ReadFileBytes(dir_.File(bystander)), "keep") << bystander;
  }
  for (const std::string& pdf : c.made) {
    ExpectWholePdfWithOneImage(dir_.File(pdf));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileNames,
    ::testing::Values(
        NameCase{"onto_itself", {"scan.tif"}, {}, {"convert", "scan.tif", "scan.tif"}, 2, {}},
        NameCase{"onto_itself_by_another_path",
                 {"scan2.pdf"},
                 {},
                 {"convert", "scan2.pdf", "./scan2.pdf"},
                 2,
                 {}},
        NameCase{"trailing_blank",
                 {"scan.tif"},
                 {"keep.pdf"},
                 {"convert", "scan.tif", "keep.pdf "},
                 0,
                 {"keep.pdf "}},
        NameCase{"wildcard_characters",
                 {"s*.tif", "pic?.tif"},
                 {"out/s1.pdf", "pic1.xml"},
                 {"convert", "s*.tif", "out/s*.pdf"},
                 0,
                 {"out/s*.pdf"}},
        NameCase{"folder_ending_in_a_blank",
                 {"trail /a.tif", "trail /b .tif"},
                 {},
                 {"batch", "trail ", "out"},
                 0,
                 {"out/a.pdf", "out/b .pdf"}},
        NameCase{"output_folder_is_the_input_folder",
                 {"in/x.pdf", "in/y.tif"},
                 {},
                 {"batch", "in", "in", "--patterns", "*.*"},
                 1,
                 {"in/y.pdf"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunSafetyTest, RunningOutOfMemoryIsAMessage) {
  if (!testing::HaveProgram("prlimit")) {
    GTEST_SKIP() << "prlimit is not installed";
  }
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  ASSERT_EQ(RunCommand({"convert", "-size", "6000x6000", "xc:white", "-compress", "lzw",
                        dir_.File("big.tif")})
                .exitCode,
            0);
  std::vector<std::string> argv = CliArgv({"convert", "big.tif", "big.pdf"});
  argv.insert(argv.begin(), {"prlimit", "--as=200000000"});
  const auto result = RunCommand(argv);
  EXPECT_EQ(result.exitCode, 2) << result.output;
  // Which allocation fails first depends on the libraries loaded and the address-space layout:
  // our own (内存不足!) or a codec's, reported with its reason.
  EXPECT_THAT(result.output, ::testing::AnyOf(::testing::HasSubstr("内存不足!"),
                                              ::testing::HasSubstr("out of memory")));
  EXPECT_THAT(result.output, ::testing::HasSubstr("处理结果:不合格"));
}

TEST_F(RunSafetyTest, AKilledRunLeavesOnlyWholePdfsAndTheNextRunClearsUp) {
  ColourPages("in", 4);
  ChildProcess run = ChildProcess::Start(
      "env", CliArgv({"batch", "in", "out", "--patterns", "*.bmp"}), {"/dev/null", "/dev/null"});
  KillWhileWriting(run, "out");
  ASSERT_FALSE(FilesIn("out", ".pdf").empty());
  for (const std::string& pdf : FilesIn("out", ".pdf")) {
    ExpectWholePdfWithOneImage(pdf);
  }

  const auto again = Cli({"batch", "in", "out", "--patterns", "*.bmp"});
  EXPECT_NE(again.exitCode, 2) << again.output;
  EXPECT_THAT(FilesIn("out", ".part"), ::testing::IsEmpty());
  EXPECT_EQ(FilesIn("out", ".pdf").size(), 4u);
  for (const std::string& pdf : FilesIn("out", ".pdf")) {
    ExpectWholePdfWithOneImage(pdf);
  }
}

TEST_F(RunSafetyTest, TwoRunsAtOnceKeepTheirWorkApart) {
  ColourPages("one", 3);
  ColourPages("two", 3);
  std::filesystem::create_directories(dir_.File("runtime1"));
  std::filesystem::create_directories(dir_.File("runtime2"));
  ChildProcess first = ChildProcess::Start(
      "env", CliArgv({"batch", "one", "out1", "--patterns", "*.bmp"}, dir_.File("runtime1")),
      {"/dev/null", "/dev/null"});
  ChildProcess second = ChildProcess::Start(
      "env", CliArgv({"batch", "two", "out2", "--patterns", "*.bmp"}, dir_.File("runtime2")),
      {"/dev/null", "/dev/null"});
  for (ChildProcess* run : {&first, &second}) {
    const std::optional<ExitStatus> status = run->WaitFor(std::chrono::minutes(5));
    ASSERT_TRUE(status && status->exited);
    EXPECT_NE(status->exitCode, 2);
  }
  for (const char* folder : {"out1", "out2"}) {
    EXPECT_EQ(FilesIn(folder, ".pdf").size(), 3u) << folder;
    for (const std::string& pdf : FilesIn(folder, ".pdf")) {
      ExpectWholePdfWithOneImage(pdf);
    }
  }
}

struct StopCase {
  const char* label;
  int signal;
  int exitCode;      // the run's status once the signal has stopped it
  const char* jobs;  // images converted side by side by a folder run
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.label;
}

// SIGINT and SIGTERM stop a run as its stop button does. The program runs from a copy in the
// test's folder, so that its logs and its work folders are there to look at.
class StopSignals : public RunSafetyTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    RunSafetyTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    std::filesystem::create_directories(dir_.File("bin"));
    std::filesystem::copy_file(PAGEFOLD_CLI, Program());
    ColourPages("in", 6);
  }

  std::string Program() const { return dir_.File("bin/pagefold-cli"); }

  // Starts the copy with `arguments`, its output going to run.out and run.err.
  ChildProcess Start(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"-C", dir_.Path().string(), data_, Program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ChildProcess::Start("env", argv, {dir_.File("run.out"), dir_.File("run.err")});
  }

  // The run's own work folder, named after this machine and its process.
  std::string WorkFolderOf(const ChildProcess& run) const {
    return dir_.File("bin/temp_pagefold-cli/" + HostNameForFiles() + "-" +
                     std::to_string(run.Pid()));
  }

  // Waits until `condition` holds or two minutes have passed, for a run to get somewhere.
  template <typename Condition>
  static void AwaitProgress(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Sends the case's signal and waits for the run to end.
  void Stop(ChildProcess& run) const {
    ASSERT_EQ(kill(run.Pid(), GetParam().signal), 0);
    const std::optional<ExitStatus> status = run.WaitFor(std::chrono::minutes(2));
    ASSERT_TRUE(status) << "the run did not end";
    ASSERT_TRUE(status->exited) << "ended by signal " << status->signal;
    EXPECT_EQ(status->exitCode, GetParam().exitCode) << ReadFileBytes(dir_.File("run.err"));
  }

  // Nothing temporary is left: no partial PDF and no work folder, which goes with the folder
  // that holds the work folders, as no other run uses it.
  void ExpectNothingTemporaryLeft() const {
    EXPECT_THAT(FilesIn("out", ".part"), ::testing::IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir_.File("bin/temp_pagefold-cli")));
  }
};

TEST_P(StopSignals, AFolderRunEndsWithItsLogsWrittenAndNothingTemporaryLeft) {
  ChildProcess run =
      Start({"batch", "in", "out", "--patterns", "*.bmp", "--jobs", GetParam().jobs});
  AwaitProgress(
      [&] { return ReadFileBytes(dir_.File("run.out")).find("处理结果:") != std::string::npos; });
  ASSERT_TRUE(std::filesystem::is_directory(WorkFolderOf(run))) << "the run is under way";
  Stop(run);

  const std::vector<std::string> passLog = FileLines(dir_.File("bin/处理日志_合格.txt"));
  const std::vector<std::string> failLog = FileLines(dir_.File("bin/处理日志_不合格.txt"));
  ASSERT_FALSE(passLog.empty());
  EXPECT_THAT(passLog.back(), ::testing::HasSubstr(" 处理已停止!已处理"));
  const std::vector<std::string> pdfs = FilesIn("out", ".pdf");
  ASSERT_FALSE(pdfs.empty()) << "the first image was logged";
  EXPECT_LT(pdfs.size(), 6u) << "the run stopped before its end";
  for (const std::string& pdf : pdfs) {
    const std::string entry = "转换后:" + pdf;
    EXPECT_TRUE(std::find(passLog.begin(), passLog.end(), entry) != passLog.end() ||
                std::find(failLog.begin(), failLog.end(), entry) != failLog.end())
        << pdf << " has no entry";
    ExpectWholePdfWithOneImage(pdf);
  }
  ExpectNothingTemporaryLeft();
}

// The signal comes while the image is being converted: no PDF, and no entry for it.
TEST_P(StopSignals, AConversionEndsWithoutItsPdfAndNothingTemporaryLeft) {
  ChildProcess run = Start({"convert", "in/p0.bmp", "out/p0.pdf"});
  AwaitProgress([&] { return std::filesystem::is_directory(WorkFolderOf(run)); });
  ASSERT_TRUE(std::filesystem::is_directory(WorkFolderOf(run))) << "the conversion is under way";
  Stop(run);

  EXPECT_FALSE(std::filesystem::exists(dir_.File("out/p0.pdf")));
  EXPECT_EQ(ReadFileBytes(dir_.File("run.out")), "");
  EXPECT_EQ(ReadFileBytes(dir_.File("run.err")), "处理已停止 " + dir_.File("in/p0.bmp") + "\n");
  ExpectNothingTemporaryLeft();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM, 143, "1"},
                                           StopCase{"SIGINT", SIGINT, 130, "2"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace pagefold
