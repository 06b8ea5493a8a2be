/*
 * Tests TQxStoreFile, which unpacks a carried file (a four-byte little-endian size, then one zlib
 * stream) to a target and records its digest as the version in QxStoreFile.ini beside it. The
 * fixture packs content with Pack and hands the store the packed bytes, the data-file name and the
 * digest. NeedsUpdate then decides from the target and its record whether ExtractTo must write
 * again. The cases alter the deployed copy in many ways, break the data, impose a file-size limit
 * and close the folder, and expect the old copy and record to stay whenever extraction fails.
 */
#include "store/qx_store_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/sha256.h"
#include "support/error_message.h"
#include "support/test_names.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/files.h"
#include "util/ini_file.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::NamesIn;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Stored data as the packer makes it: little-endian size, then one zlib stream.
std::vector<std::uint8_t> Pack(std::string_view content, std::string_view trailing = {}) {
  // compressBound gives the largest possible zlib output for this size, so the buffer is big
  // enough; compress then sets size to what it wrote.
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::vector<std::uint8_t> packed(4 + size);
  const auto n = static_cast<std::uint32_t>(content.size());
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: for the 15-byte "carried content" the header is 0F 00 00 00.
    packed[i] = static_cast<std::uint8_t>(n >> (8 * i));
  }
  compress(packed.data() + 4, &size, reinterpret_cast<const Bytef*>(content.data()),
           static_cast<uLong>(content.size()));
  packed.resize(4 + size);
  // Bytes after the stream, which unpacking is expected to ignore.
  packed.insert(packed.end(), trailing.begin(), trailing.end());
  return packed;
}

std::string DigestOf(std::string_view content) {
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  // stat follows links, unlike the lstat-based helper in the places tests.
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class StoreFileTest : public ::testing::Test {
 protected:
  // Every test starts with the default content already handed over.
  void SetUp() override { Carry("carried content"); }

  // What the packer makes of `content`: the data and its digest as the version.
  void Carry(std::string content) {
    content_ = std::move(content);
    // The trailing text checks that reading stops at the end of the zlib stream.
    packed_ = Pack(content_, "trailing bytes never read");
    store_.SetDataFile("tool");
    // The version handed over is the digest of the unpacked content, as the packer sets it.
    store_.SetSoftVer(DigestOf(content_));
    store_.SetFileData(packed_);
  }

  std::string Folder() const { return dir_.File("qxware/tool"); }
  std::string Target() const { return dir_.File("qxware/tool/tool"); }
  std::string Record() const { return dir_.File("qxware/tool/QxStoreFile.ini"); }
  // The ver key of the tool section, or empty when the record or key is missing.
  std::string RecordedVersion() const { return IniFile(Record()).ReadString("tool", "ver", ""); }

  ScopedTempDir dir_;
  std::string content_;
  std::vector<std::uint8_t> packed_;
  TQxStoreFile store_;
};

TEST_F(StoreFileTest, ExtractCreatesFoldersWritesFileAndRecordsItsDigest) {
  EXPECT_TRUE(store_.NeedsUpdate(Target()));
  store_.ExtractTo(Target());
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
  EXPECT_EQ(RecordedVersion(), DigestOf("carried content"));
  EXPECT_FALSE(store_.NeedsUpdate(Target()));
  // Only the record and the file remain, so no temporary copy is left next to them.
  EXPECT_THAT(NamesIn(Folder()), ::testing::UnorderedElementsAre("QxStoreFile.ini", "tool"))
      << "no temporary file is left";
}

TEST_F(StoreFileTest, OtherContentIsANewVersionThatReplacesTheOld) {
  store_.ExtractTo(Target());
  Carry("newer build");
  EXPECT_TRUE(store_.NeedsUpdate(Target()));
  store_.ExtractTo(Target());
  EXPECT_EQ(ReadFileBytes(Target()), "newer build");
  EXPECT_EQ(RecordedVersion(), DigestOf("newer build"));
  EXPECT_FALSE(store_.NeedsUpdate(Target()));
}

struct DeployedCopyCase {
  const char* name;
  // Changes the deployed copy (target, record).
  std::function<void(const std::string&, const std::string&)> change;
  bool needsUpdate;
};

void PrintTo(const DeployedCopyCase& c, std::ostream* out) {
  *out << c.name;
}

class DeployedCopies : public StoreFileTest,
                       public ::testing::WithParamInterface<DeployedCopyCase> {};

TEST_P(DeployedCopies, AreKeptOnlyWhenByteForByteTheCarriedFile) {
  store_.ExtractTo(Target());
  GetParam().change(Target(), Record());
  EXPECT_EQ(store_.NeedsUpdate(Target()), GetParam().needsUpdate);
}

// Only the untouched copy is kept. A differing or missing record or key, any content change even
// at the same size, a different mode, or a folder at the name all call for an update.
INSTANTIATE_TEST_SUITE_P(
    Changes, DeployedCopies,
    ::testing::Values(
        DeployedCopyCase{"Untouched", [](auto&, auto&) {}, false},
        // Records written by earlier builds held a date.
        DeployedCopyCase{"DatedRecord",
                         [](auto&, const std::string& record) {
                           IniFile(record).WriteString("tool", "ver", "20181102");
                         },
                         true},
        DeployedCopyCase{"RecordOfOtherContent",
                         [](auto&, const std::string& record) {
                           IniFile(record).WriteString("tool", "ver", DigestOf("other"));
                         },
                         true},
        DeployedCopyCase{"NoVersionKey",
                         [](auto&, const std::string& record) {
                           std::filesystem::remove(record);
                           // The record exists again but holds no ver key in the tool section.
                           IniFile(record).WriteString("tool", "other", "x");
                         },
                         true},
        DeployedCopyCase{"NoRecord",
                         [](auto&, const std::string& record) { std::filesystem::remove(record); },
                         true},
        DeployedCopyCase{
            "Truncated",
            [](const std::string& target, auto&) { std::filesystem::resize_file(target, 7); },
            true},
        DeployedCopyCase{
            "OverwrittenAtTheSameSize",
            [](const std::string& target, auto&) { WriteFileBytes(target, "CARRIED CONTENT"); },
            true},
        DeployedCopyCase{
            "Emptied", [](const std::string& target, auto&) { WriteFileBytes(target, ""); }, true},
        DeployedCopyCase{"OtherMode",
                         [](const std::string& target, auto&) { chmod(target.c_str(), 0600); },
                         true},
        DeployedCopyCase{"Removed",
                         [](const std::string& target, auto&) { std::filesystem::remove(target); },
                         true},
        DeployedCopyCase{"FolderInItsPlace",
                         [](const std::string& target, auto&) {
                           std::filesystem::remove(target);
                           std::filesystem::create_directory(target);
                         },
                         true}),
    testing::ParamName());

TEST_F(StoreFileTest, ReadOnlyTargetIsReplaced) {
  std::filesystem::create_directories(Folder());
  WriteFileBytes(Target(), "old");
  // The read-only flag must not stop the replacement.
  ASSERT_TRUE(SetReadOnlyFlag(Target(), true));
  store_.ExtractTo(Target());
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
}

TEST_F(StoreFileTest, BlankFileNameRaisesBeforeTouchingTheDisk) {
  // Blank means only whitespace; both calls throw before any folder is made.
  store_.SetFileName("  \t");
  EXPECT_EQ(MessageOf([&] { store_.NeedsUpdate(Target()); }), "FileName不能为空!");
  EXPECT_EQ(MessageOf([&] { store_.ExtractTo(Target()); }), "FileName不能为空!");
  EXPECT_FALSE(PathExists(dir_.File("qxware")));
}

TEST_F(StoreFileTest, EmptyDataWritesAnEmptyFileThatNeedsUpdateAgain) {
  // Empty data still yields a file and records the version, but an empty copy does not match that
  // digest, so it needs updating again.
  store_.SetFileData({});
  store_.ExtractTo(Target());
  EXPECT_EQ(FileSizeOf(Target(), false), 0);
  EXPECT_EQ(RecordedVersion(), DigestOf("carried content"));
  EXPECT_TRUE(store_.NeedsUpdate(Target()));
}

TEST_F(StoreFileTest, CorruptDataLeavesTheOldCopyAndRecordAsTheyWere) {
  store_.ExtractTo(Target());
  std::vector<std::uint8_t> corrupt = Pack("newer build");
  // Half a zlib stream cannot be inflated to the size in its header.
  corrupt.resize(corrupt.size() / 2);
  store_.SetFileData(corrupt);
  store_.SetSoftVer(DigestOf("newer build"));
  EXPECT_THROW(store_.ExtractTo(Target()), Error);
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
  EXPECT_EQ(RecordedVersion(), DigestOf("carried content"));
  EXPECT_TRUE(store_.NeedsUpdate(Target()));

  std::vector<std::uint8_t> zeroSize = Pack("x");
  // A zero size in the header is rejected even with a valid stream after it.
  zeroSize[0] = zeroSize[1] = zeroSize[2] = zeroSize[3] = 0;
  store_.SetFileData(zeroSize);
  EXPECT_THROW(store_.ExtractTo(Target()), Error);
}

class FileModes : public StoreFileTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(FileModes, AreSetExactlyWhateverTheUmask) {
  // With no umask, a file created with looser bits would keep them, so the equality below shows
  // that the mode is set explicitly.
  const mode_t previous = umask(0);
  store_.SetFileMode(GetParam());
  store_.ExtractTo(Target());
  // Restored right after extracting, before any check runs.
  umask(previous);
  EXPECT_EQ(ModeOf(Target()), GetParam());
  // The folders made come out 0755 even with umask 0.
  EXPECT_EQ(ModeOf(Folder()), 0755u);
  EXPECT_EQ(ModeOf(dir_.File("qxware")), 0755u);
  EXPECT_FALSE(store_.NeedsUpdate(Target()));
}

// A program, a library.
INSTANTIATE_TEST_SUITE_P(Modes, FileModes, ::testing::Values(0755, 0644));

// A write that fails part-way, as on a full disk: the soft file-size limit makes write() fail
// with EFBIG once the limit is reached.
class FileSizeLimit {
 public:
  // Saves the current limit and SIGXFSZ action, and ignores the signal so that an oversized write
  // fails with EFBIG instead of ending the process. Only then does it lower the soft limit.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousAction_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Puts back the limit first, then the signal action.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    sigaction(SIGXFSZ, &previousAction_, nullptr);
  }
  // Not copyable, so each saved state is restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  struct sigaction previousAction_ {};
};

TEST_F(StoreFileTest, WriteCutShortLeavesTheOldCopyUnderTheNameAndRaisesWithTheReason) {
  store_.ExtractTo(Target());
  // 256 KiB of varying bytes, four times the 64 KiB limit set below, so the write must be cut
  // short.
  std::string large(256 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) {
    large[i] = static_cast<char>(i * 7 + i / 251);
  }
  Carry(large);
  std::string message;
  {
    // Scoped to this one call, so the test's other file writes are not limited.
    FileSizeLimit limit(64 * 1024);
    message = MessageOf([&] { store_.ExtractTo(Target()); });
  }
  // The message is a fixed text and the target, CR LF, then the system's text for EFBIG.
  EXPECT_EQ(message, "文件写入失败!" + Target() + "\r\n" + std::system_category().message(EFBIG));
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
  EXPECT_EQ(RecordedVersion(), DigestOf("carried content"));
  // The partly written temporary file is gone as well.
  EXPECT_THAT(NamesIn(Folder()), ::testing::UnorderedElementsAre("QxStoreFile.ini", "tool"));
}

TEST_F(StoreFileTest, FolderThatTakesNoFilesRaisesWithTheReason) {
  store_.ExtractTo(Target());
  chmod(Folder().c_str(), 0555);
  // Root may still write after the chmod, so the test is skipped when access says it can.
  if (access(Folder().c_str(), W_OK) == 0) {
    chmod(Folder().c_str(), 0755);
    GTEST_SKIP() << "this user may write to any folder";
  }
  Carry("newer build");
  const std::string message = MessageOf([&] { store_.ExtractTo(Target()); });
  // Opened again before the checks so the scoped folder can be cleaned up.
  chmod(Folder().c_str(), 0755);
  // EACCES from creating the new file in the closed folder, while the old copy stays readable.
  EXPECT_EQ(message, "文件创建失败!" + Target() + "\r\n" + std::system_category().message(EACCES));
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
}

}  // namespace
}  // namespace pagefold
