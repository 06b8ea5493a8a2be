// pagefold-cli convert and batch as a user calls them: paths relative to the current folder,
// exit statuses, and refused options.
#include <filesystem>

#include <gtest/gtest.h>

#include "cli_test_fixture.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::RunCommand;

// Each test here relies on the page that BilevelPage writes into the test folder before the test
// body runs.
class ConvertCommandTest : public testing::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // When the base setup has skipped the test, no page is written and the body does not run.
    if (IsSkipped()) {
      return;
    }
    BilevelPage();
  }
};

TEST_F(ConvertCommandTest, RelativePathsAreTakenFromTheCurrentFolder) {
  // The source and output are relative, so they resolve against the test folder; the report must
  // then name the source by its full path, followed by a newline.
  const auto result = Cli({"convert", "page.tif", "out/page.pdf"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/page.pdf")));
  EXPECT_NE(result.output.find("原图像:" + dir_.File("page.tif") + "\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("处理结果:合格\n"), std::string::npos);
}

// The subfolder in/sub is mirrored as out/sub, with a.tif becoming a.pdf, and the reported folder
// is the full input path ending in a slash.
TEST_F(ConvertCommandTest, BatchOfARelativeFolderWritesBesideTheOutputFolder) {
  std::filesystem::create_directories(dir_.File("in/sub"));
  std::filesystem::copy_file(dir_.File("page.tif"), dir_.File("in/sub/a.tif"));
  const auto result = Cli({"batch", "in", "out"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("out/sub/a.pdf")));
  EXPECT_NE(result.output.find("处理目录:" + dir_.File("in") + "/\n"), std::string::npos)
      << result.output;
}

// --jobs N takes a whole number of at least 1; anything else is refused before any work.
TEST_F(ConvertCommandTest, BatchRefusesAJobCountBelowOneOrNotANumber) {
  // Five malformed forms: zero, a negative number, a word, a number with trailing text, and a flag
  // with no value; each must exit with 2 and the same message.
  for (const std::vector<std::string>& jobs : {std::vector<std::string>{"--jobs", "0"},
                                               {"--jobs", "-2"},
                                               {"--jobs", "two"},
                                               {"--jobs", "2x"},
                                               {"--jobs"}}) {
    std::vector<std::string> arguments = {"batch", "page.tif", "out"};
    arguments.insert(arguments.end(), jobs.begin(), jobs.end());
    const auto result = Cli(arguments);
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find("参数错误,--jobs应为不小于1的整数"), std::string::npos)
        << result.output;
  }
  // Checked once after all five runs: since each refusal comes before any work, none of them may
  // have created the output folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
}

struct ExitCase {
  const char* label;
  std::vector<std::string> arguments;
  int exitCode;  // 0 passed, 1 not passed, 2 error
};

// Lets googletest show a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const ExitCase& c, std::ostream* out) {
  *out << c.label;
}

class ConvertExitStatus : public ConvertCommandTest,
                          public ::testing::WithParamInterface<ExitCase> {};

// tiny.png is made with ImageMagick in every case, so the not_passed case finds it; the other
// cases ignore it.
TEST_P(ConvertExitStatus, TellsPassedNotPassedAndErrors) {
  // A tiny image: its PDF is larger than the file.
  ASSERT_EQ(RunCommand({"convert", "-size", "2x2", "xc:red", dir_.File("tiny.png")}).exitCode, 0);
  EXPECT_EQ(Cli(GetParam().arguments).exitCode, GetParam().exitCode);
}

// The label names each test; exit 2 here covers a missing source, a --bw-factor of 1001, an
// unknown flag, a missing batch input, and --jobs given to convert, while batch accepts --jobs 2.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ConvertExitStatus,
    ::testing::Values(ExitCase{"passed", {"convert", "page.tif", "p.pdf"}, 0},
                      ExitCase{"g4", {"convert", "page.tif", "g.pdf", "--no-bw-jbig2"}, 0},
                      ExitCase{"not_passed", {"convert", "tiny.png", "t.pdf"}, 1},
                      ExitCase{"missing", {"convert", "missing.tif", "m.pdf"}, 2},
                      ExitCase{
                          "bad_factor", {"convert", "page.tif", "x.pdf", "--bw-factor", "1001"}, 2},
                      ExitCase{"unknown_flag", {"convert", "page.tif", "x.pdf", "--fast"}, 2},
                      ExitCase{"batch_missing_input", {"batch", "nowhere", "out"}, 2},
                      ExitCase{"batch_two_jobs", {"batch", "page.tif", "out", "--jobs", "2"}, 0},
                      ExitCase{"convert_jobs", {"convert", "page.tif", "j.pdf", "--jobs", "2"}, 2}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace pagefold
