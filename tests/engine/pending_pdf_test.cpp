#include "engine/pending_pdf.h"

#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

TEST(PendingPdf, TheTargetAppearsOnlyWhenCommitted) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  WriteFileBytes(target, "earlier");
  {
    PendingPdf pending(target);
    EXPECT_EQ(pending.Path(), dir.File(".scan.pdf.pagefold-" + std::to_string(getpid()) + ".part"));
    WriteFileBytes(pending.Path(), "half");
    EXPECT_EQ(ReadFileBytes(target), "earlier");
  }
  EXPECT_THAT(testing::NamesIn(dir.Path()), ::testing::ElementsAre("scan.pdf"))
      << "an uncommitted document goes";

  PendingPdf pending(target);
  WriteFileBytes(pending.Path(), "whole");
  pending.Commit();
  EXPECT_EQ(ReadFileBytes(target), "whole");
  EXPECT_THAT(testing::NamesIn(dir.Path()), ::testing::ElementsAre("scan.pdf"));
}

TEST(PendingPdf, LeftoversOfEndedRunsForTheSameTargetAreRemoved) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  // Process ids above the kernel's limit (2^22) never run.
  const std::vector<std::string> ended = {".scan.pdf.pagefold-4194400.part",
                                          ".scan.pdf.pagefold-99999999.part"};
  const std::vector<std::string> kept = {
      ".scan.pdf.pagefold-" + std::to_string(getppid()) + ".part",  // a run still going
      ".other.pdf.pagefold-4194400.part",                           // another target's
      ".scan.pdf.pagefold-4194400x.part",
      ".scan.pdf.pagefold-.part",
      "scan.pdf.pagefold-4194400.part",
      "notes.txt"};
  for (const std::string& name : ended) {
    WriteFileBytes(dir.File(name), "left by a killed run");
  }
  for (const std::string& name : kept) {
    WriteFileBytes(dir.File(name), "keep");
  }
  const PendingPdf pending(target);
  for (const std::string& name : ended) {
    EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
  }
  for (const std::string& name : kept) {
    EXPECT_EQ(ReadFileBytes(dir.File(name)), "keep") << name;
  }
}

TEST(PendingPdf, ACommitThatCannotRenameSaysWhy) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  std::filesystem::create_directories(target + "/inside");  // a folder that is not empty
  PendingPdf pending(target);
  WriteFileBytes(pending.Path(), "whole");
  try {
    pending.Commit();
    FAIL() << "the folder was replaced";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::StartsWith("PDF文件保存失败!" + target + " "));
  }
  EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
}

}  // namespace
}  // namespace pagefold
