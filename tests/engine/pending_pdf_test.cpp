#include "engine/pending_pdf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_message.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/system_reason.h"
#include "util/unique_handles.h"
#include "util/utf.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A name of `count` copies of a three-byte character and ".pdf".
std::string CjkName(int count) {
  std::string name;
  for (int i = 0; i < count; ++i) {
    name += "档";
  }
  return name + ".pdf";
}

TEST(PendingPdf, TheTargetAppearsOnlyWhenCommitted) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  WriteFileBytes(target, "earlier");
  {
    PendingPdf pending(target);
    EXPECT_EQ(pending.Path(), dir.File(".scan.pdf.pagefold.part"));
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

struct NameCase {
  const char* name;
  std::string pdfName;
  bool shortened;  // whether the temporary name leaves out part of the PDF's name
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class TemporaryNames : public ::testing::TestWithParam<NameCase> {};

// A file name may have 255 bytes. The temporary name of a PDF whose name fits also fits, is cut
// only between characters, and differs for names that differ only beyond the cut.
TEST_P(TemporaryNames, FitTheNameLimitAndStayApart) {
  const NameCase& c = GetParam();
  ScopedTempDir dir;
  const std::string target = dir.File(c.pdfName);
  const std::string name = std::filesystem::path(PendingPdf::TemporaryNameFor(target)).filename();
  EXPECT_EQ(PendingPdf::TemporaryNameFor(target), dir.File(name));
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(name)), name) << "whole characters only";
  EXPECT_EQ(name == "." + c.pdfName + ".pagefold.part", !c.shortened) << name;
  EXPECT_NE(PendingPdf::TemporaryNameFor(dir.File("x" + c.pdfName)),
            PendingPdf::TemporaryNameFor(target));

  WriteFileBytes(target, "earlier");
  PendingPdf pending(target);
  WriteFileBytes(pending.Path(), "whole");
  pending.Commit();
  EXPECT_EQ(ReadFileBytes(target), "whole");
  EXPECT_THAT(testing::NamesIn(dir.Path()), ::testing::ElementsAre(c.pdfName));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNames,
    ::testing::Values(NameCase{"Short", "scan.pdf", false},
                      // 240 bytes: the longest name that keeps its whole temporary name.
                      NameCase{"LongestWhole", std::string(236, 'a') + ".pdf", false},
                      NameCase{"OneByteMore", std::string(237, 'a') + ".pdf", true},
                      NameCase{"EightyCjkCharacters", CjkName(80), true},
                      NameCase{"LongestPossible", std::string(251, 'b') + ".pdf", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PendingPdf, NamesThatDifferOnlyBeyondTheCutGetTheirOwnTemporaryFiles) {
  ScopedTempDir dir;
  const std::string common(230, 'c');
  const std::string first = dir.File(common + "1.pdf");
  const std::string second = dir.File(common + "2.pdf");
  EXPECT_NE(PendingPdf::TemporaryNameFor(first), PendingPdf::TemporaryNameFor(second));
  PendingPdf a(first);
  PendingPdf b(second);
  WriteFileBytes(a.Path(), "first");
  WriteFileBytes(b.Path(), "second");
  a.Commit();
  b.Commit();
  EXPECT_EQ(ReadFileBytes(first), "first");
  EXPECT_EQ(ReadFileBytes(second), "second");
}

// A killed run leaves its temporary file unlocked; the next conversion of the same target takes
// it over, whatever it holds, and removes it when it does not commit.
TEST(PendingPdf, ALeftoverOfAnEndedRunIsTakenOver) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  const std::string leftover = PendingPdf::TemporaryNameFor(target);
  WriteFileBytes(leftover, "left by a killed run");
  WriteFileBytes(PendingPdf::TemporaryNameFor(dir.File("other.pdf")), "another target's");
  {
    const PendingPdf pending(target);
    EXPECT_EQ(pending.Path(), leftover);
  }
  EXPECT_THAT(testing::NamesIn(dir.Path()), ::testing::ElementsAre(".other.pdf.pagefold.part"));

  WriteFileBytes(leftover, "left by a killed run");
  PendingPdf pending(target);
  WriteFileBytes(pending.Path(), "whole");
  pending.Commit();
  EXPECT_EQ(ReadFileBytes(target), "whole");
  EXPECT_EQ(ReadFileBytes(dir.File(".other.pdf.pagefold.part")), "another target's");
}

// Another run writing the same PDF holds the lock on its temporary file; the lock here is held
// through an opening of its own, as another process's would be.
TEST(PendingPdf, ATemporaryFileLockedByAnotherRunIsLeftToIt) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  WriteFileBytes(target, "earlier");
  const std::string temporary = PendingPdf::TemporaryNameFor(target);
  WriteFileBytes(temporary, "being written");
  const UniqueFd other(::open(temporary.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(other.Valid());
  ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);

  EXPECT_EQ(MessageOf([&] { PendingPdf pending(target); }),
            "PDF文件创建失败!" + target + " 另一个转换正在写入这个PDF文件");
  EXPECT_EQ(ReadFileBytes(target), "earlier");
  EXPECT_EQ(ReadFileBytes(temporary), "being written");
}

// A link could lead the document anywhere, and a named pipe would block the writer.
TEST(PendingPdf, ATemporaryNameTakenByAnotherKindOfFileIsNotUsed) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  const std::string temporary = PendingPdf::TemporaryNameFor(target);
  WriteFileBytes(dir.File("elsewhere"), "keep");
  std::filesystem::create_symlink(dir.File("elsewhere"), temporary);
  EXPECT_EQ(MessageOf([&] { PendingPdf pending(target); }),
            "PDF文件创建失败!" + target + " " + SystemReason(ELOOP));
  EXPECT_EQ(ReadFileBytes(dir.File("elsewhere")), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(temporary));

  std::filesystem::remove(temporary);
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
  EXPECT_EQ(MessageOf([&] { PendingPdf pending(target); }),
            "PDF文件创建失败!" + target + " 临时文件名已被别的文件占用");
  EXPECT_TRUE(std::filesystem::is_fifo(temporary));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A file put under the temporary name in place of this run's is neither committed nor removed.
TEST(PendingPdf, AReplacedTemporaryFileIsNotCommitted) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  WriteFileBytes(target, "earlier");
  {
    PendingPdf pending(target);
    std::filesystem::remove(pending.Path());
    WriteFileBytes(pending.Path(), "someone else's");
    EXPECT_EQ(MessageOf([&] { pending.Commit(); }),
              "PDF文件保存失败!" + target + " 临时文件已被替换");
  }
  EXPECT_EQ(ReadFileBytes(target), "earlier");
  EXPECT_EQ(ReadFileBytes(PendingPdf::TemporaryNameFor(target)), "someone else's");
}

TEST(PendingPdf, ACommitThatCannotRenameSaysWhy) {
  ScopedTempDir dir;
  const std::string target = dir.File("scan.pdf");
  std::filesystem::create_directories(target + "/inside");  // a folder that is not empty
  PendingPdf pending(target);
  WriteFileBytes(pending.Path(), "whole");
  EXPECT_EQ(MessageOf([&] { pending.Commit(); }),
            "PDF文件保存失败!" + target + " " + SystemReason(EISDIR));
  EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
}

}  // namespace
}  // namespace pagefold
