#include "batch/recorded_passes.h"

#include <chrono>
#include <ctime>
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

constexpr timespec kPdfMade = {1700000000, 500};
constexpr timespec kLogWritten = {1700000001, 0};

TEST_P(RecordedPassesOfALog, CountOnlyWholePassEntriesAndSkips) {
  RecordedPasses recorded;
  std::istringstream log(GetParam().log);
  recorded.AddLog(log, kLogWritten);
  EXPECT_EQ(recorded.Passed("/out/a.pdf", 1234, kPdfMade), GetParam().passed);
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
  recorded.AddLog(log, kLogWritten);
  EXPECT_TRUE(recorded.Passed("/out/a\nb.pdf", 1234, kPdfMade));
}

// A record vouches only for the PDF as it was when its log was written: one changed later was
// made again by a run whose verdict is not on record. Of several logs naming it, the latest
// counts.
TEST(RecordedPasses, CountOnlyForAPdfNotChangedSinceTheirLog) {
  for (const std::string& text :
       {Entry("/out/a.pdf", "1234", "处理结果:合格"), std::string("已完成,跳过:/out/a.pdf\r\n")}) {
    RecordedPasses recorded;
    std::istringstream log(text);
    recorded.AddLog(log, kPdfMade);
    EXPECT_TRUE(recorded.Passed("/out/a.pdf", 1234, kPdfMade)) << text;
    EXPECT_FALSE(recorded.Passed("/out/a.pdf", 1234, kLogWritten)) << text;
    std::istringstream later(text);
    recorded.AddLog(later, kLogWritten);
    std::istringstream earlier(text);
    recorded.AddLog(earlier, {0, 0});
    EXPECT_TRUE(recorded.Passed("/out/a.pdf", 1234, kLogWritten)) << text;
  }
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
  EXPECT_TRUE(recorded.Passed("/out/usual.pdf", 1, kPdfMade));
  EXPECT_TRUE(recorded.Passed("/out/own.pdf", 2, kPdfMade));
  EXPECT_FALSE(recorded.Passed("/out/fail.pdf", 3, kPdfMade));
  EXPECT_FALSE(recorded.Passed("/out/bak.pdf", 4, kPdfMade));
  EXPECT_FALSE(RecordedPasses::Read(folder + "missing/").Passed("/out/usual.pdf", 1, kPdfMade));
  // The time each log was written is its modification time.
  const auto written = std::filesystem::last_write_time(folder + "处理日志_合格_4242.txt");
  std::filesystem::last_write_time(folder + "处理日志_合格_4242.txt",
                                   written - std::chrono::hours(1));
  const timespec now = {time(nullptr), 0};
  EXPECT_TRUE(RecordedPasses::Read(folder).Passed("/out/usual.pdf", 1, {now.tv_sec - 60, 0}));
  EXPECT_FALSE(RecordedPasses::Read(folder).Passed("/out/own.pdf", 2, {now.tv_sec - 60, 0}));
}

}  // namespace
}  // namespace pagefold
