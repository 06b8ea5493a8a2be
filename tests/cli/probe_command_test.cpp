// pagefold-cli probe and check over every public sample image: each file either probes with its
// parameters or ends in one clean message; nothing crashes or hangs.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusDir;
using testing::RunCommand;

struct CorpusImage {
  std::string path;    // relative to the corpus folder
  std::string intent;  // valid, edge, corrupt, unsupported
};

void PrintTo(const CorpusImage& image, std::ostream* out) { *out << image.path; }

std::vector<CorpusImage> CorpusImages() {
  std::vector<CorpusImage> images;
  std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      columns.push_back(line.substr(start, tab - start));
    }
    columns.push_back(line.substr(start));
    if (columns.size() >= 12) {
      images.push_back({columns[0], columns[11]});
    }
  }
  return images;
}

// The messages that a failed probe may end in; each names the file or the index.
const std::regex kProbeFailure(
    "^(文件不存在!|图像信息获取失败!|未知的图像类型!|图像加载失败!|图像个数不能为0!|序号不能超过!)"
    ".*\n$");

class CorpusProbe : public ::testing::TestWithParam<CorpusImage> {};

TEST_P(CorpusProbe, ProbesOrFailsCleanly) {
  const std::string path = (CorpusDir() / GetParam().path).string();
  const auto probe = RunCommand({PAGEFOLD_CLI, "probe", path});
  ASSERT_TRUE(probe.exitCode == 0 || probe.exitCode == 2) << probe.output;
  if (probe.exitCode == 0) {
    EXPECT_TRUE(std::regex_search(probe.output,
                                  std::regex("^Format: \\w+\nWidth: [1-9]\\d*\nHeight: [1-9]\\d*\n"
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

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusProbe, ::testing::ValuesIn(CorpusImages()),
                         [](const auto& info) {
                           std::string name = info.param.path;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

TEST(ProbeCommand, PrintsTheParametersOfTheChosenImage) {
  const std::string fax = (CorpusDir() / "libtiff/testfax4.tiff").string();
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
