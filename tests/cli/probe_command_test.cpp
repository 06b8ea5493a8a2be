// pagefold-cli probe and check over every public sample image: each file either probes with its
// parameters or ends in one clean message; nothing crashes or hangs.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/corpus_manifest.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusFile;
using testing::CorpusPath;
using testing::RunCommand;

// The messages that a failed probe may end in; each names the file or the index.
const std::regex kProbeFailure(
    "^(文件不存在!|图像信息获取失败!|未知的图像类型!|图像加载失败!|图像个数不能为0!|序号不能超过!)"
    ".*\n$");

class CorpusProbe : public ::testing::TestWithParam<CorpusFile> {};
// Without the corpus the list of samples is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusProbe);

TEST_P(CorpusProbe, ProbesOrFailsCleanly) {
  const std::string path = CorpusPath(GetParam().path);
  const auto probe = RunCommand({PAGEFOLD_CLI, "probe", path});
  ASSERT_TRUE(probe.exitCode == 0 || probe.exitCode == 2) << probe.output;
  if (probe.exitCode == 0) {
    EXPECT_TRUE(std::regex_search(
        probe.output, std::regex("^Format: \\w+\nWidth: [1-9]\\d*\nHeight: [1-9]\\d*\n"
                                 "DpiX: [1-9]\\d*\nDpiY: [1-9]\\d*\n"
                                 "BitsPerSample: \\d+\nSamplesPerPixel: \\d+\n"
                                 "ImageCount: [1-9]\\d*\nImageIndex: 0\n"
                                 "Class: (BlackWhite|Grey|Colour)\nPixelFormat: .+\n$")))
        << probe.output;
  } else {
    EXPECT_TRUE(std::regex_match(probe.output, kProbeFailure)) << probe.output;
  }
  const auto check = RunCommand({PAGEFOLD_CLI, "check", path});
  ASSERT_TRUE(check.exitCode == 0 || check.exitCode == 2) << check.output;
  if (check.exitCode == 2) {
    EXPECT_EQ(check.output.rfind("文件不是合法的图像文件!", 0), 0u) << check.output;
  }
  if (GetParam().intent == "valid") {
    EXPECT_EQ(check.exitCode, 0) << "a valid file must at least be counted: " << check.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusProbe, ::testing::ValuesIn(testing::CorpusFiles()),
                         testing::ParamPathName());

TEST(ProbeCommand, PrintsTheParametersOfTheChosenImage) {
  const std::string fax = CorpusPath("libtiff/testfax4.tiff");
  const auto result = RunCommand({PAGEFOLD_CLI, "probe", fax, "0"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Format: Tiff\n"), std::string::npos);
  EXPECT_NE(result.output.find("Class: BlackWhite\nPixelFormat: 黑白二值\n"), std::string::npos);
}

TEST(ProbeCommand, ReportsUsageAndErrors) {
  EXPECT_EQ(RunCommand({PAGEFOLD_CLI, "probe"}).exitCode, 2);
  EXPECT_EQ(RunCommand({PAGEFOLD_CLI, "probe", "x", "notanumber"}).exitCode, 2);
  const auto negative = RunCommand({PAGEFOLD_CLI, "probe", PAGEFOLD_CLI, "-1"});
  EXPECT_EQ(negative.exitCode, 2);
  EXPECT_EQ(negative.output, "序号不能为负数!-1\n");
  EXPECT_EQ(RunCommand({PAGEFOLD_CLI, "no-such-command"}).exitCode, 2);
}

}  // namespace
}  // namespace pagefold
