// pagefold-cli under the conditions a real archive meets: hostile file names, conversions onto
// their own source, too little memory, a kill in the middle of a folder run, and two runs at once.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_test_fixture.h"
#include "platform/child_process.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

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

}  // namespace
}  // namespace pagefold
