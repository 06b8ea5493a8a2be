#include "batch/log_files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class LogFilesTest : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.Path().string() + "/"; }
  std::string Usual(const char* name) const { return Folder() + name; }
  std::string OwnPass(const std::string& suffix = "") const {
    return Folder() + "处理日志_合格_" + std::to_string(getpid()) + suffix + ".txt";
  }
  std::string OwnFail(const std::string& suffix = "") const {
    return Folder() + "处理日志_不合格_" + std::to_string(getpid()) + suffix + ".txt";
  }

  static void Write(LogFilePair& pair, const std::string& pass, const std::string& fail) {
    pair.Pass().Add(pass);
    pair.Fail().Add(fail);
    pair.Pass().Finish();
    pair.Fail().Finish();
  }

  ScopedTempDir dir_;
};

// The usual pair is taken when it is free; what it held stays until Start, so that the record of
// the run before can still be read, and is then gone.
TEST_F(LogFilesTest, TheUsualPairIsEmptiedOnlyWhenTheRunStarts) {
  WriteFileBytes(Usual(LogFilePair::kPassLogName), "earlier pass\r\n");
  WriteFileBytes(Usual(LogFilePair::kFailLogName), "earlier fail\r\n");
  LogFilePair pair = LogFilePair::Claim(Folder());
  EXPECT_TRUE(pair.UsualNames());
  EXPECT_EQ(pair.PassPath(), Usual(LogFilePair::kPassLogName));
  EXPECT_EQ(pair.FailPath(), Usual(LogFilePair::kFailLogName));
  EXPECT_EQ(ReadFileBytes(pair.PassPath()), "earlier pass\r\n");
  EXPECT_EQ(ReadFileBytes(pair.FailPath()), "earlier fail\r\n");
  pair.Start();
  EXPECT_EQ(ReadFileBytes(pair.PassPath()), "");
  EXPECT_EQ(ReadFileBytes(pair.FailPath()), "");

  pair.Pass().Add("one\r\n");
  EXPECT_EQ(ReadFileBytes(pair.PassPath()), "") << "added, not yet flushed";
  pair.Pass().Flush();
  pair.Pass().Add("two\r\n");
  pair.Pass().Flush();
  EXPECT_EQ(ReadFileBytes(pair.PassPath()), "one\r\ntwo\r\n");
  EXPECT_EQ(testing::NamesIn(dir_.Path()).size(), 2u) << "no other file in the log folder";
}

// While a pair is held, the next claim takes a pair named with the process id, then one with a
// number after it; neither run's lines reach the other's files. A pair whose holder has gone is
// free again.
TEST_F(LogFilesTest, AHeldPairGivesWayToOneNamedWithTheProcessId) {
  std::optional<LogFilePair> first = LogFilePair::Claim(Folder());
  LogFilePair second = LogFilePair::Claim(Folder());
  LogFilePair third = LogFilePair::Claim(Folder());
  EXPECT_TRUE(first->UsualNames());
  EXPECT_FALSE(second.UsualNames());
  EXPECT_EQ(second.PassPath(), OwnPass());
  EXPECT_EQ(second.FailPath(), OwnFail());
  EXPECT_EQ(third.PassPath(), OwnPass("_2"));
  EXPECT_EQ(third.FailPath(), OwnFail("_2"));
  for (LogFilePair* pair : {&*first, &second, &third}) {
    pair->Start();
  }
  Write(*first, "first\r\n", "first fail\r\n");
  Write(second, "second\r\n", "second fail\r\n");
  Write(third, "third\r\n", "");
  EXPECT_EQ(ReadFileBytes(Usual(LogFilePair::kPassLogName)), "first\r\n");
  EXPECT_EQ(ReadFileBytes(Usual(LogFilePair::kFailLogName)), "first fail\r\n");
  EXPECT_EQ(ReadFileBytes(OwnPass()), "second\r\n");
  EXPECT_EQ(ReadFileBytes(OwnFail()), "second fail\r\n");
  EXPECT_EQ(ReadFileBytes(OwnPass("_2")), "third\r\n");

  first.reset();
  EXPECT_TRUE(LogFilePair::Claim(Folder()).UsualNames());
}

// A lock held by another process counts as well: flock(1) holds the usual pass log meanwhile.
TEST_F(LogFilesTest, APairHeldByAnotherProcessIsLeftToIt) {
  if (!testing::HaveProgram("flock")) {
    GTEST_SKIP() << "flock is not installed";
  }
  const std::string pass = Usual(LogFilePair::kPassLogName);
  const std::string held = Folder() + "held";
  // Holds the lock until the test removes the file it waits for.
  const std::string script =
      "touch '" + held + "'; while [ -e '" + held + "' ]; do sleep 0.05; done";
  WriteFileBytes(pass, "");
  ChildProcess holder = ChildProcess::Start("flock", {"-n", pass, "sh", "-c", script});
  while (!std::filesystem::exists(held) && !holder.WaitFor(std::chrono::milliseconds(10))) {
  }
  ASSERT_TRUE(std::filesystem::exists(held)) << "flock did not take the lock";
  EXPECT_EQ(LogFilePair::Claim(Folder()).PassPath(), OwnPass());
  std::filesystem::remove(held);
  const std::optional<ExitStatus> status = holder.WaitFor(std::chrono::seconds(10));
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->exitCode, 0);
  EXPECT_TRUE(LogFilePair::Claim(Folder()).UsualNames());
}

struct OddNameCase {
  const char* label;
  const char* name;  // which log of the usual pair
  std::function<void(const std::string& path, const std::string& outside)> make;  // puts it there
};

class OddLogNames : public LogFilesTest, public ::testing::WithParamInterface<OddNameCase> {};

// Something at a usual name that emptying could harm or that is no file to append to is left as
// it is, with what it leads to, and the run takes a pair of its own.
TEST_P(OddLogNames, AreLeftAloneAndThePairOfTheProcessTaken) {
  const std::string path = Folder() + GetParam().name;
  const std::string outside = dir_.File("outside.txt");
  WriteFileBytes(outside, "not a log\r\n");
  GetParam().make(path, outside);
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);

  LogFilePair pair = LogFilePair::Claim(Folder());
  pair.Start();
  Write(pair, "pass\r\n", "fail\r\n");
  EXPECT_EQ(pair.PassPath(), OwnPass());
  EXPECT_EQ(ReadFileBytes(OwnFail()), "fail\r\n");
  EXPECT_EQ(ReadFileBytes(outside), "not a log\r\n");
  struct stat after {};
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddLogNames,
    ::testing::Values(OddNameCase{"pass_log_link", LogFilePair::kPassLogName,
                                  [](const std::string& path, const std::string& outside) {
                                    std::filesystem::create_symlink(outside, path);
                                  }},
                      OddNameCase{"fail_log_link", LogFilePair::kFailLogName,
                                  [](const std::string& path, const std::string& outside) {
                                    std::filesystem::create_symlink(outside, path);
                                  }},
                      OddNameCase{"pass_log_linked_elsewhere", LogFilePair::kPassLogName,
                                  [](const std::string& path, const std::string& outside) {
                                    std::filesystem::create_hard_link(outside, path);
                                  }},
                      OddNameCase{"fail_log_folder", LogFilePair::kFailLogName,
                                  [](const std::string& path, const std::string&) {
                                    std::filesystem::create_directory(path);
                                  }},
                      OddNameCase{"pass_log_fifo", LogFilePair::kPassLogName,
                                  [](const std::string& path, const std::string&) {
                                    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                                  }}),
    [](const auto& info) { return std::string(info.param.label); });

// Writing past a file size limit fails like a full disk: the part written is taken back, Finish
// reports the file, and the next flush that succeeds writes the whole text once.
TEST_F(LogFilesTest, AFailedFlushIsTakenBackAndWrittenWholeLater) {
  LogFilePair pair = LogFilePair::Claim(Folder());
  pair.Start();
  const std::string first(60, 'a');
  const std::string second(60, 'b');
  pair.Pass().Add(first);
  pair.Pass().Flush();

  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit original = limit;
  limit.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  pair.Pass().Add(second);
  pair.Pass().Flush();
  const std::string afterFailure = ReadFileBytes(pair.PassPath());
  std::string message;
  try {
    pair.Pass().Finish();
  } catch (const Error& error) {
    message = error.what();
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
  signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(afterFailure, first);
  EXPECT_TRUE(message.starts_with("日志文件保存失败!" + pair.PassPath() + " ")) << message;
  pair.Pass().Add("c");
  pair.Pass().Finish();
  EXPECT_EQ(ReadFileBytes(pair.PassPath()), first + second + "c");
}

struct PassLogNameCase {
  const char* name;
  bool passLog;
};

class PassLogNames : public ::testing::TestWithParam<PassLogNameCase> {};

TEST_P(PassLogNames, AreTheUsualOneAndThoseNamedWithAProcessId) {
  EXPECT_EQ(IsPassLogName(GetParam().name), GetParam().passLog) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, PassLogNames,
                         ::testing::Values(PassLogNameCase{"处理日志_合格.txt", true},
                                           PassLogNameCase{"处理日志_合格_4242.txt", true},
                                           PassLogNameCase{"处理日志_合格_4242_3.txt", true},
                                           PassLogNameCase{"处理日志_不合格.txt", false},
                                           PassLogNameCase{"处理日志_不合格_4242.txt", false},
                                           PassLogNameCase{"处理日志_合格_.txt", false},
                                           PassLogNameCase{"处理日志_合格_old.txt", false},
                                           PassLogNameCase{"处理日志_合格.txt.bak", false},
                                           PassLogNameCase{"处理日志_合格_4242.txt.tmp", false}));

}  // namespace
}  // namespace pagefold
