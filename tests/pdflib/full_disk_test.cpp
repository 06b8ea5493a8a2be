#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "pdflib/pdf_fixtures.h"
#include "pdflib/pdflib_loader.h"
#include "support/test_support.h"

// A full disk must make the library's calls fail, never give a file that only looks complete.
namespace pagefold {
namespace {

using ::testing::HasSubstr;
using testing::Pdf;
using testing::ScopedTempDir;

// A G4 TIFF whose encoded data is far larger than a stdio buffer.
std::string MakeLargeTiff(const ScopedTempDir& dir) {
  const std::string path = dir.File("large.tif");
  testing::WriteG4Tiff(path, testing::PatternBitmap(2000, 3000), {});
  return path;
}

TEST(PdflibFullDisk, WritesToDevFullFailWithTheSystemsReason) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "this system has no /dev/full";
  }
  const ScopedTempDir dir;
  const std::string noSpace = std::strerror(ENOSPC);
  testing::UniquePdf p(Pdf().New());
  ASSERT_EQ(Pdf().BeginDocument(p.get(), "/dev/full", 0, ""), 1) << Pdf().ErrorMessage(p.get());
  // A small page stays in the write buffer, so only ending the document can notice.
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  ASSERT_EQ(Pdf().EndPage(p.get(), ""), 1);
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  const int image = Pdf().LoadImage(p.get(), "TIFF", MakeLargeTiff(dir).c_str(), 0, "");
  ASSERT_GE(image, 0) << Pdf().ErrorMessage(p.get());
  EXPECT_EQ(Pdf().FitImage(p.get(), image, 0, 0, "adjustpage dpi=300"), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("cannot write to the file '/dev/full': "));
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(noSpace));
  EXPECT_EQ(Pdf().EndPage(p.get(), ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(noSpace));
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(noSpace));
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr("no document is open"));
}

TEST(PdflibFullDisk, SmallDocumentOnDevFullFailsAtItsEnd) {
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "this system has no /dev/full";
  }
  testing::UniquePdf p(Pdf().New());
  ASSERT_EQ(Pdf().BeginDocument(p.get(), "/dev/full", 0, ""), 1) << Pdf().ErrorMessage(p.get());
  ASSERT_EQ(Pdf().BeginPage(p.get(), 595, 842, ""), 1);
  ASSERT_EQ(Pdf().EndPage(p.get(), ""), 1);
  EXPECT_EQ(Pdf().EndDocument(p.get(), ""), -1);
  EXPECT_THAT(Pdf().ErrorMessage(p.get()), HasSubstr(std::strerror(ENOSPC)));
}

// A 64 KiB tmpfs mounted in a mount namespace of this test program alone, so that nothing is
// left mounted when the program ends. Needs the right to mount; Active() says whether it worked.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, unsigned long flags) : folder_(folder) {
    active_ = unshare(CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount("tmpfs", folder.c_str(), "tmpfs", flags, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    if (active_) {
      umount(folder_.c_str());
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Active() const { return active_; }

 private:
  std::string folder_;
  bool active_ = false;
};

TEST(PdflibFullDisk, FileSystemFillingUpLeavesAFileNoReaderAccepts) {
  const ScopedTempDir dir;
  const std::string tiff = MakeLargeTiff(dir);
  std::filesystem::create_directory(dir.File("small"));
  const SmallFileSystem small(dir.File("small"), 0);
  if (!small.Active()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const std::string path = dir.File("small/out.pdf");
  auto p = testing::BeginDocument(path);
  const auto& pdf = Pdf();
  int failures = 0;
  // Pages of the same image, each embedded again, until the 64 KiB are used up.
  for (int page = 0; page < 20 && failures == 0; ++page) {
    ASSERT_EQ(pdf.BeginPage(p.get(), 595, 842, ""), 1);
    const int image = pdf.LoadImage(p.get(), "TIFF", tiff.c_str(), 0, "");
    ASSERT_GE(image, 0) << pdf.ErrorMessage(p.get());
    failures += pdf.FitImage(p.get(), image, 0, 0, "adjustpage dpi=300") == -1;
    failures += pdf.CloseImage(p.get(), image) == -1;
    failures += pdf.EndPage(p.get(), "") == -1;
  }
  EXPECT_GT(failures, 0) << "the file system did not fill up";
  EXPECT_THAT(pdf.ErrorMessage(p.get()), HasSubstr(std::strerror(ENOSPC)));
  EXPECT_EQ(pdf.EndDocument(p.get(), ""), -1);
  EXPECT_THAT(pdf.ErrorMessage(p.get()), HasSubstr(std::strerror(ENOSPC)));
  EXPECT_NE(testing::RunCommand({"qpdf", "--check", path}).exitCode, 0);
}

// Unlike a folder without write permission, this also holds for root.
TEST(PdflibFullDisk, ReadOnlyFileSystemRefusesTheDocumentWithTheSystemsReason) {
  const ScopedTempDir dir;
  std::filesystem::create_directory(dir.File("locked"));
  const SmallFileSystem locked(dir.File("locked"), MS_RDONLY);
  if (!locked.Active()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const std::string path = dir.File("locked/out.pdf");
  testing::UniquePdf p(Pdf().New());
  EXPECT_EQ(Pdf().BeginDocument(p.get(), path.c_str(), 0, ""), -1);
  EXPECT_EQ(std::string(Pdf().ErrorMessage(p.get())),
            "cannot create the file '" + path + "': " + std::strerror(EROFS));
}

}  // namespace
}  // namespace pagefold
