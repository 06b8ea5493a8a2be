#include "batch/recorded_passes.h"

#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

// The pass log entry of /out/a.pdf at `size` bytes, with `result` as its verdict line.
std::string Entry(const std::string& pdf, const std::string& size, const std::string& result) {
  return "2024-01-02 03:04:05 1.* * * * * * * * * * \r\n原图像:/in/a.tif\r\n    宽高:10,10mm "
         "dpi:200 "
         "黑白\r\n 大小:5000\r\n转换后:" +
         pdf + "\r\n 大小:" + size + "\r\n" + result + "\r\n----------\r\n";
}

struct RecordCase {
  const char* label;
  std::string log;  // the pass log's text
  bool passed;      // whether /out/a.pdf at 1234 bytes counts as passed
};

class RecordedPassesOfALog : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordedPassesOfALog, CountOnlyWholePassEntriesAndSkips) {
  RecordedPasses recorded;
  std::istringstream log(GetParam().log);
  recorded.AddLog(log);
  EXPECT_EQ(recorded.Passed("/out/a.pdf", 1234), GetParam().passed);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, RecordedPassesOfALog,
    ::testing::Values(
        RecordCase{"passed", Entry("/out/a.pdf", "1234", "处理结果:合格"), true},
        RecordCase{"lf_line_ends", "转换后:/out/a.pdf\n 大小:1234\n处理结果:合格\n", true},
        RecordCase{"skipped_by_a_resumed_run", "已完成,跳过:/out/a.pdf\r\n", true},
        RecordCase{"not_passed", Entry("/out/a.pdf", "1234", "处理结果:不合格"), false},
        RecordCase{"another_size", Entry("/out/a.pdf", "1235", "处理结果:合格"), false},
        RecordCase{"size_not_a_number", Entry("/out/a.pdf", "1234x", "处理结果:合格"), false},
        RecordCase{"another_pdf", Entry("/out/a.pdf.pdf", "1234", "处理结果:合格"), false},
        RecordCase{"skipped_another_pdf", "已完成,跳过:/out/a.pdf \r\n", false},
        // The verdict must follow the PDF's size line at once, within one entry.
        RecordCase{"verdict_of_the_next_entry",
                   "转换后:/out/a.pdf\r\n 大小:1234\r\n----------\r\n处理结果:合格\r\n", false},
        RecordCase{"entry_cut_short", "转换后:/out/a.pdf\r\n 大小:1234\r\n", false},
        // A name with control characters is logged escaped, so that it cannot forge lines.
        RecordCase{"forged_in_an_escaped_name",
                   "原图像:/in/x\\r\\n转换后:/out/a.pdf\\r\\n 大小:1234\\r\\n处理结果:合格.tif\r\n",
                   false},
        RecordCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

// A PDF whose name holds control characters is found by its escaped form, as the log shows it.
TEST(RecordedPasses, FindAPdfByItsNameAsTheLogShowsIt) {
  RecordedPasses recorded;
  std::istringstream log(Entry("/out/a\\nb.pdf", "1234", "处理结果:合格"));
  recorded.AddLog(log);
  EXPECT_TRUE(recorded.Passed("/out/a\nb.pdf", 1234));
}

// Every pass log of the folder is read, that of the usual name and those named with a process
// id; fail logs and other files are not.
TEST(RecordedPasses, AreReadFromEveryPassLogOfTheFolder) {
  ScopedTempDir dir;
  const std::string folder = dir.Path().string() + "/";
  WriteFileBytes(folder + "处理日志_合格.txt", Entry("/out/usual.pdf", "1", "处理结果:合格"));
  WriteFileBytes(folder + "处理日志_合格_4242.txt", Entry("/out/own.pdf", "2", "处理结果:合格"));
  WriteFileBytes(folder + "处理日志_不合格.txt", Entry("/out/fail.pdf", "3", "处理结果:合格"));
  WriteFileBytes(folder + "处理日志_合格.txt.bak", Entry("/out/bak.pdf", "4", "处理结果:合格"));
  const RecordedPasses recorded = RecordedPasses::Read(folder);
  EXPECT_TRUE(recorded.Passed("/out/usual.pdf", 1));
  EXPECT_TRUE(recorded.Passed("/out/own.pdf", 2));
  EXPECT_FALSE(recorded.Passed("/out/fail.pdf", 3));
  EXPECT_FALSE(recorded.Passed("/out/bak.pdf", 4));
  EXPECT_FALSE(RecordedPasses::Read(folder + "missing/").Passed("/out/usual.pdf", 1));
}

}  // namespace
}  // namespace pagefold
