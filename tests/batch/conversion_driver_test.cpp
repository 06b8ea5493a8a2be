#include "batch/conversion_driver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "batch/log_files.h"
#include "image/image_writers.h"
#include "pdf/pdf_completeness.h"
#include "store/deployment.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/files.h"

namespace pagefold {
namespace {

using testing::FileLines;
using testing::RunCommand;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class RecordingView : public RunView {
 public:
  ConversionOptions ReadOptions() override {
    ++optionReads;
    if (onReadOptions) {
      onReadOptions(optionReads);
    }
    return options;
  }
  void ClearLogs() override {
    passLog.clear();
    failLog.clear();
  }
  void AppendPassLog(const std::string& line) override { passLog.push_back(line); }
  void AppendFailLog(const std::string& line) override { failLog.push_back(line); }
  void ShowLogPage(LogPage page) override { shownPage = page; }
  void SetStatus(const std::string& text) override { status = text; }
  void ResetStatus() override { status = "idle"; }
  void SetProgressMaximum(int maximum) override { progressMaximum = maximum; }
  void SetProgressPosition(int position) override { progressPosition = position; }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }

  ConversionOptions options;
  std::function<void(int)> onReadOptions;
  int optionReads = 0;
  std::vector<std::string> passLog, failLog, notices;
  LogPage shownPage = LogPage::Pass;
  std::string status;
  int progressMaximum = -1, progressPosition = -1;
};

class NoProgress : public ProgressWindow {
 public:
  void ShowWaitWindow(const std::string&, const std::string&) override {}
  void SetProgressCaption(const std::string&) override {}
  void SetProgressDetail(const std::string&) override {}
  void CloseProgress() override {}
};

class ConversionDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("convert")) {
      GTEST_SKIP() << "ImageMagick is not installed";
    }
    setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    tools_.DeployJbig2Encoder();
    std::filesystem::create_directories(LogFolder());
  }

  std::string In() const { return dir_.Path().string() + "/in/"; }
  std::string Out() const { return dir_.Path().string() + "/out/"; }
  std::string LogFolder() const { return dir_.Path().string() + "/logs/"; }

  // A page that converts to a PDF smaller than itself.
  void GoodImage(const std::string& relative) {
    const std::string path = In() + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    BilevelBitmap page(400, 300);
    for (int y = 50; y < 250; ++y) {
      page.SetBlack(y, y, true);
    }
    WriteBilevelBmp(path + ".bmp", page, {200, 200});
    std::filesystem::rename(path + ".bmp", path);
  }
  // A tiny image whose PDF is larger than the file.
  void TinyImage(const std::string& relative) {
    const std::string path = In() + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(RunCommand({"convert", "-size", "2x2", "xc:red", path}).exitCode, 0);
  }

  void Run(bool single, const std::string& input, const RunSelection& selection = {}) {
    ConversionDriver driver(view_, progress_, tools_, LogFolder());
    driver.RunConversion(single, input, Out(), selection);
  }

  ScopedTempDir dir_;
  ToolDeployment tools_;
  RecordingView view_;
  NoProgress progress_;
};

const std::regex kImageHeader(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d+\.\* \* \* \* \* \* \* \* \* \* )");
const std::regex kSummary(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d 处理完毕!.*)");

TEST_F(ConversionDriverTest, SingleFileGoesStraightIntoTheOutputFolder) {
  GoodImage("scan.2019.bmp");
  Run(true, In() + "scan.2019.bmp");
  EXPECT_TRUE(std::filesystem::exists(Out() + "scan.2019.pdf"));
  ASSERT_EQ(view_.passLog.size(), 3u + 8u + 1u);
  EXPECT_EQ(view_.passLog[0], "处理文件:" + In() + "scan.2019.bmp");
  EXPECT_EQ(view_.passLog[1], "输出目录:" + Out());
  EXPECT_EQ(view_.passLog[2], "共1个图像");
  EXPECT_TRUE(std::regex_match(view_.passLog[3], kImageHeader)) << view_.passLog[3];
  EXPECT_TRUE(std::regex_match(view_.passLog[3].substr(20, 2), std::regex("1\\.")));
  EXPECT_EQ(view_.passLog[9], "处理结果:合格");
  EXPECT_TRUE(std::regex_match(view_.passLog[11], kSummary));
  EXPECT_EQ(view_.passLog[11].substr(20), "处理完毕!");
  EXPECT_EQ(view_.notices, (std::vector<std::string>{"处理完毕!"}));
  EXPECT_EQ(view_.shownPage, LogPage::Pass);
  EXPECT_EQ(view_.status, "idle");
  EXPECT_EQ(view_.progressPosition, 0);
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kPassLogName), view_.passLog);
  EXPECT_TRUE(FileLines(LogFolder() + ConversionDriver::kFailLogName).empty());
}

TEST_F(ConversionDriverTest, FolderRunsMirrorSubFolders) {
  GoodImage("2019/b.bmp");
  GoodImage("in/c.bmp");  // a sub-folder with the root's own name
  GoodImage("a.bmp");
  view_.options.FilePatterns = "*.bmp";
  Run(false, In());
  EXPECT_TRUE(std::filesystem::exists(Out() + "2019/b.pdf"));
  EXPECT_TRUE(std::filesystem::exists(Out() + "in/c.pdf"));
  EXPECT_TRUE(std::filesystem::exists(Out() + "a.pdf"));
  EXPECT_EQ(view_.passLog[0], "处理目录:" + In());
  EXPECT_EQ(view_.passLog[2], "共3个图像");
  EXPECT_EQ(view_.progressMaximum, 3);
  EXPECT_EQ(view_.optionReads, 1 + 3) << "the scan's patterns, then once per image";
}

TEST_F(ConversionDriverTest, EmptyFolderGivesTwoNoticesAndRewritesBothLogs) {
  std::filesystem::create_directories(In());
  WriteFileBytes(LogFolder() + ConversionDriver::kFailLogName, "old\r\n");
  Run(false, In());
  EXPECT_EQ(view_.passLog[2], "共0个图像");
  EXPECT_EQ(view_.notices, (std::vector<std::string>{"图像个数为0,请检查!" + In(), "处理完毕!"}));
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kPassLogName).size(), 4u);
  EXPECT_TRUE(FileLines(LogFolder() + ConversionDriver::kFailLogName).empty());
}

TEST_F(ConversionDriverTest, ErrorsAndNotPassedImagesAreCountedInTheSummary) {
  GoodImage("a.jpg.bmp");
  TinyImage("b.png");
  WriteFileBytes(In() + "c.jpg", "not an image");
  TinyImage("d.png");
  view_.options.FilePatterns = "*.*";
  Run(false, In());
  const std::string summary = "处理完毕!其中有1个错误,其中有2个不合格";
  EXPECT_EQ(view_.passLog.back().substr(20), summary);
  EXPECT_EQ(view_.notices.back(), summary);
  EXPECT_EQ(view_.shownPage, LogPage::Fail);
  // Two not-passed entries of eight lines and one error entry of three.
  ASSERT_EQ(view_.failLog.size(), 8u + 3u + 8u);
  EXPECT_EQ(view_.failLog[7], "----------");
  EXPECT_TRUE(std::regex_match(view_.failLog[8], kImageHeader));
  EXPECT_EQ(view_.failLog[9], "未知的图像类型!" + In() + "c.jpg " + In() + "c.jpg 大小:12");
  EXPECT_EQ(view_.failLog[10], "----------");
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kFailLogName), view_.failLog);
}

TEST_F(ConversionDriverTest, AnImageThatVanishedAfterTheListingIsAnError) {
  GoodImage("a.bmp");
  GoodImage("b.bmp");
  view_.options.FilePatterns = "*.bmp";
  view_.onReadOptions = [&](int read) {
    if (read == 2) {
      std::filesystem::remove(In() + "b.bmp");
    }
  };
  Run(false, In());
  ASSERT_EQ(view_.failLog.size(), 3u);
  EXPECT_EQ(view_.failLog[1], "文件不存在!" + In() + "b.bmp " + In() + "b.bmp 大小:0");
}

TEST_F(ConversionDriverTest, ASecondRunCannotStartWhileOneIsInProgress) {
  GoodImage("a.bmp");
  ConversionDriver driver(view_, progress_, tools_, LogFolder());
  view_.onReadOptions = [&](int) {
    if (driver.Running()) {
      driver.RunConversion(true, In() + "a.bmp", Out() + "second/");
    }
  };
  driver.RunConversion(true, In() + "a.bmp", Out());
  EXPECT_FALSE(std::filesystem::exists(Out() + "second"));
  EXPECT_EQ(view_.notices.front(), "正在处理,请等待当前任务完成!");
  EXPECT_FALSE(driver.Running());
}

// Stopped while the second of three images is under way: that image is left without a PDF and
// said so, the third is not started, the summary and both log files say the run was stopped;
// the next run starts afresh.
TEST_F(ConversionDriverTest, AStoppedRunEndsCleanlyWithItsLogsWritten) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    GoodImage(name);
  }
  view_.options.FilePatterns = "*.bmp";
  ConversionDriver driver(view_, progress_, tools_, LogFolder());
  view_.onReadOptions = [&](int reads) {
    if (reads == 3) {  // the run's own read, then one for each image
      driver.RequestStop();
    }
  };
  driver.RunConversion(false, In(), Out());
  EXPECT_TRUE(std::filesystem::exists(Out() + "a.pdf"));
  EXPECT_FALSE(std::filesystem::exists(Out() + "b.pdf"));
  EXPECT_FALSE(std::filesystem::exists(Out() + "c.pdf"));
  for (const auto& entry : std::filesystem::directory_iterator(Out())) {
    EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
  }
  ASSERT_GE(view_.passLog.size(), 3u);
  EXPECT_EQ(view_.passLog[view_.passLog.size() - 2], "处理已停止 " + In() + "b.bmp");
  EXPECT_TRUE(
      std::regex_match(view_.passLog.back(), std::regex(R"(.{19} 处理已停止!已处理1个图像,共3个)")))
      << view_.passLog.back();
  EXPECT_TRUE(view_.failLog.empty());
  EXPECT_EQ(view_.notices, std::vector<std::string>{"处理已停止!已处理1个图像,共3个"});
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kPassLogName), view_.passLog);
  EXPECT_FALSE(driver.Running());

  view_.onReadOptions = nullptr;
  view_.notices.clear();
  driver.RunConversion(false, In(), Out());
  EXPECT_TRUE(std::filesystem::exists(Out() + "c.pdf"));
  EXPECT_EQ(view_.notices, std::vector<std::string>{"处理完毕!"});
}

TEST(MirroredOutputFolder, ReplacesOnlyTheLeadingRootIgnoringCase) {
  EXPECT_EQ(MirroredOutputFolder("/Scan/a/scan/x.jpg", "/scan/", "/out/"), "/out/a/scan/");
  EXPECT_EQ(MirroredOutputFolder("/scan/x.jpg", "/scan/", "/out/"), "/out/");
}

// A folder run never writes a PDF over one of its own images, nor over a PDF it made earlier
// for another image: either would lose a page that the log calls converted.
TEST_F(ConversionDriverTest, NoPdfReplacesAnImageOrAnotherImagesPdf) {
  GoodImage("x.pdf");  // an image that happens to carry the name of a PDF
  GoodImage("a.bmp");
  GoodImage("a.tif");
  const std::string image = testing::ReadFileBytes(In() + "x.pdf");
  view_.options.FilePatterns = "*.*";
  ConversionDriver driver(view_, progress_, tools_, LogFolder());
  driver.RunConversion(false, In(), In());
  EXPECT_EQ(testing::ReadFileBytes(In() + "x.pdf"), image);
  const std::vector<std::string> fails = view_.failLog;
  const auto mentions = [&](const std::string& text) {
    return std::count_if(fails.begin(), fails.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  EXPECT_EQ(mentions("输出文件是本次处理的源图像,不能覆盖!" + In() + "x.pdf"), 1);
  EXPECT_EQ(mentions("输出文件与本次处理的另一图像的输出重名,不能覆盖!" + In() + "a.pdf"), 1);
  EXPECT_EQ(view_.notices.back(), "处理完毕!其中有2个错误");
}

// Each entry is appended to its log file as it is filed, so that a run that is killed leaves its
// record up to its last entry: when an image starts, the files hold what the view shows. The
// logs are neither rewritten (the pass log stays one file) nor joined by other files.
TEST_F(ConversionDriverTest, TheLogFilesRecordTheRunWhileItGoesOn) {
  GoodImage("a.bmp");
  TinyImage("b.png");
  GoodImage("c.bmp");
  view_.options.FilePatterns = "*.bmp,*.png";
  struct Seen {
    std::vector<std::string> passFile, failFile, passShown, failShown;
    std::optional<FileIdentity> passLog;
  };
  std::vector<Seen> seen;
  view_.onReadOptions = [&](int reads) {
    // The first read is for the run as a whole, then one for each image as it starts.
    if (reads >= 2) {
      seen.push_back({FileLines(LogFolder() + ConversionDriver::kPassLogName),
                      FileLines(LogFolder() + ConversionDriver::kFailLogName), view_.passLog,
                      view_.failLog, IdentityOf(LogFolder() + ConversionDriver::kPassLogName)});
    }
  };
  Run(false, In());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].passFile,
            (std::vector<std::string>{"处理目录:" + In(), "输出目录:" + Out(), "共3个图像"}));
  for (const Seen& image : seen) {
    EXPECT_EQ(image.passFile, image.passShown);
    EXPECT_EQ(image.failFile, image.failShown);
    EXPECT_EQ(image.passLog, seen[0].passLog);
  }
  EXPECT_EQ(seen[2].failFile.size(), 8u) << "b.png's entry, before c.bmp starts";
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kPassLogName), view_.passLog);
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kFailLogName), view_.failLog);
  EXPECT_EQ(testing::NamesIn(LogFolder()).size(), 2u);
}

// A run that could keep no record does not start: nothing is converted and the view is left as
// it was.
TEST_F(ConversionDriverTest, ARunWithoutALogFolderItCanWriteDoesNotStart) {
  GoodImage("a.bmp");
  view_.passLog = {"the run before"};
  ConversionDriver driver(view_, progress_, tools_, LogFolder() + "missing/");
  std::string message;
  try {
    driver.RunConversion(true, In() + "a.bmp", Out());
  } catch (const Error& error) {
    message = error.what();
  }
  EXPECT_TRUE(message.starts_with("日志文件保存失败!" + LogFolder() + "missing/处理日志_合格.txt "))
      << message;
  EXPECT_FALSE(std::filesystem::exists(Out()));
  EXPECT_EQ(view_.passLog, std::vector<std::string>{"the run before"});
  EXPECT_FALSE(driver.Running());
}

// A run that finds the usual logs held by a live run writes a pair of its own, named with its
// process id, and says so; the other run's logs keep its lines alone. Once they are free, the
// next run writes the usual pair again and the pair of the earlier run stays as its record.
TEST_F(ConversionDriverTest, ARunWhoseLogsAreHeldByAnotherWritesAPairOfItsOwn) {
  GoodImage("a.bmp");
  const std::string usualPass = LogFolder() + ConversionDriver::kPassLogName;
  const std::string usualFail = LogFolder() + ConversionDriver::kFailLogName;
  const std::string pid = std::to_string(getpid());
  const std::string ownPass = "处理日志_合格_" + pid + ".txt";
  const std::string ownFail = "处理日志_不合格_" + pid + ".txt";
  {
    LogFilePair other = LogFilePair::Claim(LogFolder());
    other.Start();
    other.Pass().Add("the other run\r\n");
    other.Pass().Flush();
    Run(true, In() + "a.bmp");
  }
  ASSERT_GE(view_.passLog.size(), 4u);
  EXPECT_EQ(view_.passLog[2], "日志文件:" + ownPass + "," + ownFail);
  EXPECT_EQ(view_.passLog[3], "共1个图像");
  EXPECT_EQ(std::count(view_.passLog.begin(), view_.passLog.end(), "处理结果:合格"), 1);
  EXPECT_EQ(FileLines(LogFolder() + ownPass), view_.passLog);
  EXPECT_TRUE(FileLines(LogFolder() + ownFail).empty());
  EXPECT_EQ(testing::ReadFileBytes(usualPass), "the other run\r\n");
  EXPECT_EQ(testing::ReadFileBytes(usualFail), "");
  const std::vector<std::string> ownRecord = view_.passLog;

  Run(true, In() + "a.bmp");
  EXPECT_EQ(view_.passLog[2], "共1个图像");
  EXPECT_EQ(FileLines(usualPass), view_.passLog);
  EXPECT_EQ(FileLines(LogFolder() + ownPass), ownRecord);
}

// Control characters in names are escaped in every line of the logs, on the view as in the
// files: no name splits an entry or adds a line of its own, and a message's own line break is
// escaped as well.
TEST_F(ConversionDriverTest, ControlCharactersInNamesAreEscapedInTheLogs) {
  const std::string forged = "t\r\n处理结果:合格\r\n----------.png";
  TinyImage(forged);
  GoodImage("tab\there\x1b.bmp");
  GoodImage("sub\n/a.bmp");
  view_.options.FilePatterns = "*.bmp,*.png";
  Run(false, In());
  const std::vector<std::string> pass = FileLines(LogFolder() + ConversionDriver::kPassLogName);
  const std::vector<std::string> fail = FileLines(LogFolder() + ConversionDriver::kFailLogName);
  EXPECT_EQ(pass, view_.passLog);
  EXPECT_EQ(fail, view_.failLog);
  for (const std::vector<std::string>* log : {&pass, &fail}) {
    for (const std::string& line : *log) {
      EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
      })) << line;
    }
  }
  ASSERT_EQ(fail.size(), 8u);
  EXPECT_EQ(fail[1], "原图像:" + In() + "t\\r\\n处理结果:合格\\r\\n----------.png");
  EXPECT_EQ(fail[6], "处理结果:不合格");
  EXPECT_EQ(std::count(pass.begin(), pass.end(), "处理结果:合格"), 2);
  EXPECT_EQ(std::count(pass.begin(), pass.end(), "原图像:" + In() + "tab\\there\\x1b.bmp"), 1);
  EXPECT_EQ(std::count(pass.begin(), pass.end(), "转换后:" + Out() + "sub\\n/a.pdf"), 1);

  // An output folder that cannot be made: the message's own line break is escaped too.
  WriteFileBytes(dir_.File("file"), "");
  ConversionDriver driver(view_, progress_, tools_, LogFolder());
  driver.RunConversion(true, In() + "tab\there\x1b.bmp", dir_.File("file") + "/");
  ASSERT_EQ(view_.failLog.size(), 3u);
  EXPECT_TRUE(view_.failLog[1].starts_with("目录不能被建立!\\r\\n" + dir_.File("file") + "/"))
      << view_.failLog[1];
  EXPECT_TRUE(view_.failLog[1].ends_with(
      " " + In() + "tab\\there\\x1b.bmp 大小:" +
      std::to_string(std::filesystem::file_size(In() + "tab\there\x1b.bmp"))))
      << view_.failLog[1];
  EXPECT_EQ(FileLines(LogFolder() + ConversionDriver::kFailLogName), view_.failLog);
}

struct PdfState {
  ino_t inode;
  timespec modified;
  bool operator==(const PdfState& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

PdfState StateOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mtim};
}

// What became of each PDF of an earlier run before a resumed one.
struct EarlierPdf {
  const char* name;
  std::string (*change)(const std::string& pdf);  // its new content; empty removes it
  bool imageTouched;                              // the image was changed afterwards
};

// A resumed run leaves a complete PDF newer than its image as it is, says so in the pass log
// and counts it in the summary; PDFs cut short, missing or older than their image are made again.
TEST_F(ConversionDriverTest, AResumedRunRedoesOnlyWhatIsNotCompleteAndNewer) {
  const EarlierPdf earlier[] = {
      {"whole", [](const std::string& pdf) { return pdf; }, false},
      {"older", [](const std::string& pdf) { return pdf; }, true},
      {"no_trailer", [](const std::string& pdf) { return pdf.substr(0, pdf.rfind("trailer")); },
       false},
      {"no_startxref", [](const std::string& pdf) { return pdf.substr(0, pdf.rfind("startxref")); },
       false},
      {"wrong_offset",
       [](const std::string& pdf) {
         const std::size_t at = pdf.rfind("startxref\n") + 10;
         return pdf.substr(0, at) + "1" + pdf.substr(at);
       },
       false},
      {"missing", [](const std::string&) { return std::string(); }, false},
  };
  for (const EarlierPdf& pdf : earlier) {
    GoodImage(std::string("sub/") + pdf.name + ".bmp");
  }
  view_.options.FilePatterns = "*.bmp";
  Run(false, In());
  for (const EarlierPdf& pdf : earlier) {
    const std::string path = Out() + "sub/" + pdf.name + ".pdf";
    const std::string changed = pdf.change(testing::ReadFileBytes(path));
    if (changed.empty()) {
      std::filesystem::remove(path);
    } else if (changed != testing::ReadFileBytes(path)) {
      WriteFileBytes(path, changed);
    }
    if (pdf.imageTouched) {
      std::filesystem::last_write_time(
          In() + "sub/" + pdf.name + ".bmp",
          std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    }
  }
  const std::string whole = Out() + "sub/whole.pdf";
  const PdfState wholeBefore = StateOf(whole);

  RunSelection resumed;
  resumed.resume = true;
  Run(false, In(), resumed);
  EXPECT_EQ(StateOf(whole), wholeBefore);
  for (const EarlierPdf& pdf : earlier) {
    EXPECT_TRUE(PdfIsComplete(Out() + "sub/" + pdf.name + ".pdf")) << pdf.name;
  }
  const auto skipped =
      std::find(view_.passLog.begin(), view_.passLog.end(), "已完成,跳过:" + whole);
  ASSERT_NE(skipped, view_.passLog.end());
  EXPECT_TRUE(std::regex_match(*(skipped - 1), kImageHeader)) << *(skipped - 1);
  EXPECT_EQ(std::count_if(view_.passLog.begin(), view_.passLog.end(),
                          [](const std::string& line) { return line.starts_with("已完成"); }),
            1);
  EXPECT_EQ(std::count(view_.passLog.begin(), view_.passLog.end(), "处理结果:合格"), 5);
  EXPECT_EQ(view_.passLog.back().substr(20), "处理完毕!其中有1个已完成");
  EXPECT_EQ(view_.notices.back(), "处理完毕!其中有1个已完成");
  EXPECT_EQ(view_.shownPage, LogPage::Pass);
  EXPECT_TRUE(view_.failLog.empty());
}

// A resumed run leaves alone only the images that an earlier run recorded as passed: an image
// that was not passed, or whose conversion failed after its PDF was written, is converted again
// although a complete PDF newer than it is there. The record is read from every pass log of the
// log folder, also one named with a process id, and a resumed run's own skips count as a record.
TEST_F(ConversionDriverTest, AResumedRunFollowsTheRecordedVerdict) {
  GoodImage("passed.bmp");
  GoodImage("elsewhere.bmp");
  TinyImage("tiny.png");
  WriteFileBytes(In() + "raised.bmp", "not an image");
  view_.options.FilePatterns = "*.bmp,*.png";
  Run(false, In());
  ASSERT_EQ(view_.notices.back(), "处理完毕!其中有1个错误,其中有1个不合格");
  ASSERT_TRUE(PdfIsComplete(Out() + "tiny.pdf"));
  // As a conversion that raised after its pages were written leaves it: a complete PDF, newer
  // than the image, with an error entry.
  std::filesystem::copy_file(Out() + "passed.pdf", Out() + "raised.pdf");
  GoodImage("raised.bmp");
  std::filesystem::last_write_time(
      In() + "raised.bmp",
      std::filesystem::last_write_time(Out() + "raised.pdf") - std::chrono::seconds(1));
  // The record of a run that wrote a pair of its own.
  std::filesystem::rename(LogFolder() + ConversionDriver::kPassLogName,
                          LogFolder() + "处理日志_合格_4242.txt");
  const PdfState passedBefore = StateOf(Out() + "passed.pdf");
  const PdfState elsewhereBefore = StateOf(Out() + "elsewhere.pdf");

  RunSelection resumed;
  resumed.resume = true;
  Run(false, In(), resumed);
  const auto logged = [&](const std::string& line) {
    return std::count(view_.passLog.begin(), view_.passLog.end(), line) +
           std::count(view_.failLog.begin(), view_.failLog.end(), line);
  };
  EXPECT_EQ(StateOf(Out() + "passed.pdf"), passedBefore);
  EXPECT_EQ(StateOf(Out() + "elsewhere.pdf"), elsewhereBefore);
  EXPECT_EQ(logged("已完成,跳过:" + Out() + "passed.pdf"), 1);
  EXPECT_EQ(logged("已完成,跳过:" + Out() + "elsewhere.pdf"), 1);
  EXPECT_EQ(logged("已完成,跳过:" + Out() + "tiny.pdf"), 0);
  EXPECT_EQ(logged("已完成,跳过:" + Out() + "raised.pdf"), 0);
  EXPECT_EQ(std::count(view_.failLog.begin(), view_.failLog.end(), "转换后:" + Out() + "tiny.pdf"),
            1);
  EXPECT_EQ(
      std::count(view_.passLog.begin(), view_.passLog.end(), "转换后:" + Out() + "raised.pdf"), 1);
  EXPECT_EQ(view_.notices.back(), "处理完毕!其中有1个不合格,其中有2个已完成");

  // The next resumed run reads this one's record: its skips and the image it passed.
  Run(false, In(), resumed);
  EXPECT_EQ(logged("已完成,跳过:" + Out() + "raised.pdf"), 1);
  EXPECT_EQ(view_.notices.back(), "处理完毕!其中有1个不合格,其中有3个已完成");
}

// A name cannot forge a record: an image whose path carries a line "已完成,跳过:" + the PDF of a
// not-passed image is logged with its line breaks escaped, so a resumed run converts that
// image again.
TEST_F(ConversionDriverTest, ANameCannotForgeARecordedPass) {
  TinyImage("tiny.png");
  const std::string forger = In() + "x\n已完成,跳过:" + Out() + "tiny.pdf\n/tiny.png";
  std::filesystem::create_directories(std::filesystem::path(forger).parent_path());
  std::filesystem::copy_file(In() + "tiny.png", forger);
  Run(true, forger);
  ASSERT_TRUE(PdfIsComplete(Out() + "tiny.pdf"));
  ASSERT_EQ(view_.notices.back(), "处理完毕!其中有1个不合格");

  RunSelection resumed;
  resumed.resume = true;
  Run(true, In() + "tiny.png", resumed);
  EXPECT_EQ(view_.notices.back(), "处理完毕!其中有1个不合格");
  EXPECT_EQ(std::count(view_.failLog.begin(), view_.failLog.end(), "处理结果:不合格"), 1);
}

TEST_F(ConversionDriverTest, AShardedRunSaysWhichPartItConverts) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) {
    GoodImage(name);
  }
  view_.options.FilePatterns = "*.bmp";
  std::size_t converted = 0;
  for (int index = 1; index <= 2; ++index) {
    Run(false, In(), {.shard = Shard{index, 2}});
    ASSERT_GE(view_.passLog.size(), 4u);
    EXPECT_EQ(view_.passLog[2], "共4个图像");
    const std::size_t inShard =
        std::count(view_.passLog.begin(), view_.passLog.end(), "处理结果:合格");
    EXPECT_EQ(view_.passLog[3],
              "分片:" + std::to_string(index) + "/2,本分片" + std::to_string(inShard) + "个图像");
    converted += inShard;
  }
  EXPECT_EQ(converted, 4u);
}

// What a run leaves, with what differs between two runs of the same folder masked: the run's
// folder, the time stamps of the log entries and the creation time and identifier of each PDF.
struct RunRecord {
  std::vector<std::string> passLog, failLog, passFile, failFile, notices;
  std::map<std::string, std::string> pdfs;  // by path relative to the run's folder
};

class ParallelRunTest : public ConversionDriverTest {
 protected:
  // Makes the same folder of images under `base` + "in/" for every run.
  void MakeImages(const std::string& base) {
    for (const char* name : {"01.bmp", "sub/02.bmp", "sub/03.bmp", "04.bmp", "sub/deeper/05.bmp"}) {
      GoodImage(base, name);
    }
    TinyImage(base, "06.png");
    TinyImage(base, "sub/07.png");
    WriteFileBytes(base + "in/08.jpg", "not an image");
    WriteFileBytes(base + "in/sub/09.tif", "");
    ASSERT_EQ(RunCommand({"convert", "-size", "500x300", "gradient:blue-yellow", "-density", "150",
                          base + "in/10.png"})
                  .exitCode,
              0);
    ASSERT_EQ(RunCommand({"convert", "-size", "300x200", "xc:white", "-fill", "black", "-draw",
                          "circle 100,100 150,150", "(", "+clone", "-negate", ")", "-type",
                          "Bilevel", "-compress", "Group4", base + "in/11.tif"})
                  .exitCode,
              0);
    GoodImage(base, "12.bmp");
  }

  void GoodImage(const std::string& base, const std::string& relative) {
    WriteGoodImage(base + "in/" + relative);
  }
  void TinyImage(const std::string& base, const std::string& relative) {
    std::filesystem::create_directories(
        std::filesystem::path(base + "in/" + relative).parent_path());
    ASSERT_EQ(RunCommand({"convert", "-size", "2x2", "xc:red", base + "in/" + relative}).exitCode,
              0);
  }
  static void WriteGoodImage(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    BilevelBitmap page(400, 300);
    for (int y = 50; y < 250; ++y) {
      page.SetBlack(y, y, true);
    }
    WriteBilevelBmp(path, page, {200, 200});
  }

  // Runs `workers` workers over base + "in/" into `output` (relative to base).
  RunRecord RunWith(int workers, const std::string& base, const std::string& output) {
    RecordingView view;
    view.options.FilePatterns = "*.*";
    std::filesystem::create_directories(base + "logs/");
    ConversionDriver driver(view, progress_, tools_, base + "logs/");
    driver.SetWorkerCount(workers);
    driver.RunConversion(false, base + "in/", base + output);
    const auto mask = [&](std::vector<std::string> lines) {
      for (std::string& line : lines) {
        line = std::regex_replace(line, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )"), "T ");
        for (std::size_t at; (at = line.find(base)) != std::string::npos;) {
          line.replace(at, base.size(), "BASE/");
        }
      }
      return lines;
    };
    RunRecord record{mask(view.passLog),
                     mask(view.failLog),
                     mask(FileLines(base + "logs/" + ConversionDriver::kPassLogName)),
                     mask(FileLines(base + "logs/" + ConversionDriver::kFailLogName)),
                     mask(view.notices),
                     {}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base + output)) {
      if (entry.path().extension() == ".pdf") {
        std::string bytes = testing::ReadFileBytes(entry.path().string());
        bytes =
            std::regex_replace(bytes, std::regex(R"(/CreationDate\([^)]*\))"), "/CreationDate()");
        bytes = std::regex_replace(bytes, std::regex(R"(/ID\[<[0-9A-Fa-f]+><[0-9A-Fa-f]+>\])"),
                                   "/ID[]");
        record.pdfs[entry.path().string().substr(base.size())] = bytes;
      }
    }
    return record;
  }

  std::string Base(const std::string& name) const {
    return dir_.Path().string() + "/" + name + "/";
  }
};

// The logs list the same entries in the same order and the PDFs are the same, however many
// workers convert: passes, images whose PDF is larger, and files that cannot be read.
TEST_F(ParallelRunTest, ThreeWorkersGiveTheLogsAndPdfsOfOne) {
  MakeImages(Base("one"));
  MakeImages(Base("three"));
  const RunRecord one = RunWith(1, Base("one"), "out/");
  const RunRecord three = RunWith(3, Base("three"), "out/");
  EXPECT_EQ(three.passLog, one.passLog);
  EXPECT_EQ(three.failLog, one.failLog);
  EXPECT_EQ(three.passFile, one.passLog);
  EXPECT_EQ(three.failFile, one.failLog);
  EXPECT_EQ(three.notices, one.notices);
  EXPECT_EQ(one.notices.back(), "处理完毕!其中有2个错误,其中有3个不合格");
  ASSERT_EQ(one.pdfs.size(), 10u);
  EXPECT_TRUE(three.pdfs == one.pdfs) << "the PDFs differ";
}

// Two images of the run whose PDFs have one name: the later one in list order is refused, also
// when both would be converted at the same time; a PDF never replaces an image of the run.
TEST_F(ParallelRunTest, ClashingNamesAreRefusedForTheLaterImageWithSeveralWorkers) {
  for (const std::string& base : {Base("one"), Base("three")}) {
    for (const char* name : {"a.bmp", "a.tif", "b.bmp", "B.tif", "c.bmp", "x.pdf", "x.tif"}) {
      GoodImage(base, name);
    }
  }
  const RunRecord one = RunWith(1, Base("one"), "in/");
  const RunRecord three = RunWith(3, Base("three"), "in/");
  EXPECT_EQ(three.passLog, one.passLog);
  EXPECT_EQ(three.failLog, one.failLog);
  const std::string clash =
      "输出文件与本次处理的另一图像的输出重名,不能覆盖!BASE/in/a.pdf BASE/in/a.tif";
  EXPECT_EQ(std::count(three.failLog.begin(), three.failLog.end(),
                       clash + " 大小:" +
                           std::to_string(std::filesystem::file_size(Base("three") + "in/a.tif"))),
            1);
  EXPECT_EQ(
      std::count_if(three.failLog.begin(), three.failLog.end(),
                    [](const std::string& line) {
                      return line.starts_with("输出文件是本次处理的源图像,不能覆盖!BASE/in/x.pdf");
                    }),
      2);
  EXPECT_EQ(three.notices.back(), "处理完毕!其中有3个错误");
}

// Stopped while several images are under way: each of them is either whole or has no PDF, no
// work file is left beside the PDFs, and the images not yet handed out are not started.
TEST_F(ParallelRunTest, AStoppedRunOfSeveralWorkersLeavesNoPartialPdf) {
  const std::string base = Base("stop");
  for (int i = 1; i <= 8; ++i) {
    GoodImage(base, std::to_string(i) + ".bmp");
  }
  RecordingView view;
  view.options.FilePatterns = "*.bmp";
  std::filesystem::create_directories(base + "logs/");
  ConversionDriver driver(view, progress_, tools_, base + "logs/");
  driver.SetWorkerCount(3);
  view.onReadOptions = [&](int reads) {
    if (reads == 3) {  // the run's own read, then one as each image is handed out
      driver.RequestStop();
    }
  };
  driver.RunConversion(false, base + "in/", base + "out/");
  for (int i = 3; i <= 8; ++i) {
    EXPECT_FALSE(std::filesystem::exists(base + "out/" + std::to_string(i) + ".pdf")) << i;
  }
  int pdfs = 0;
  if (std::filesystem::exists(base + "out/")) {
    for (const auto& entry : std::filesystem::directory_iterator(base + "out/")) {
      ASSERT_EQ(entry.path().extension(), ".pdf") << entry.path();
      EXPECT_TRUE(testing::ReadFileBytes(entry.path().string()).ends_with("%%EOF\n"))
          << entry.path();
      ++pdfs;
    }
  }
  EXPECT_EQ(view.notices,
            std::vector<std::string>{"处理已停止!已处理" + std::to_string(pdfs) + "个图像,共8个"});
  const auto stopLines =
      std::count_if(view.passLog.begin(), view.passLog.end(),
                    [](const std::string& line) { return line.starts_with("处理已停止 "); });
  EXPECT_EQ(stopLines + pdfs, 2) << "both images handed out are accounted for";
  EXPECT_EQ(FileLines(base + "logs/" + ConversionDriver::kPassLogName), view.passLog);
  EXPECT_FALSE(driver.Running());
}

}  // namespace
}  // namespace pagefold
