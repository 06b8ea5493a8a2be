#include "store/qx_store_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/error_message.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/files.h"
#include "util/ini_file.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Stored data as the packer makes it: little-endian size, then one zlib stream.
std::vector<std::uint8_t> Pack(std::string_view content, std::string_view trailing = {}) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  std::vector<std::uint8_t> packed(4 + size);
  const auto n = static_cast<std::uint32_t>(content.size());
  for (int i = 0; i < 4; ++i) {
    packed[i] = static_cast<std::uint8_t>(n >> (8 * i));
  }
  compress(packed.data() + 4, &size, reinterpret_cast<const Bytef*>(content.data()),
           static_cast<uLong>(content.size()));
  packed.resize(4 + size);
  packed.insert(packed.end(), trailing.begin(), trailing.end());
  return packed;
}

class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.SetDataFile("tool");
    store_.SetSoftVer("20181102");
    store_.SetFileData(packed_);
  }
  std::string Target() const { return dir_.File("qxware/tool/tool"); }
  std::string Record() const { return dir_.File("qxware/tool/QxStoreFile.ini"); }

  ScopedTempDir dir_;
  std::vector<std::uint8_t> packed_ = Pack("carried content", "trailing bytes never read");
  TQxStoreFile store_;
};

TEST_F(StoreFileTest, ExtractCreatesFoldersWritesFileAndRecordsVersion) {
  EXPECT_TRUE(store_.NeedsUpdate(Target()));
  store_.ExtractTo(Target());
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
  EXPECT_EQ(IniFile(Record()).ReadString("tool", "ver", ""), "20181102");
  EXPECT_FALSE(store_.NeedsUpdate(Target()));
}

struct VersionCase {
  const char* recorded;  // "ver" in the record; nullptr: no key
  bool needsUpdate;      // against SoftVer 20181102
};

class RecordedVersions : public StoreFileTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(RecordedVersions, DecideWhetherToRewrite) {
  store_.ExtractTo(Target());
  std::filesystem::remove(Record());
  IniFile record(Record());
  record.WriteString("tool", "other", "x");
  if (GetParam().recorded != nullptr) {
    record.WriteString("tool", "ver", GetParam().recorded);
  }
  EXPECT_EQ(store_.NeedsUpdate(Target()), GetParam().needsUpdate);
}

INSTANTIATE_TEST_SUITE_P(Versions, RecordedVersions,
                         ::testing::Values(VersionCase{"20181102", false},
                                           VersionCase{"20181101", true},
                                           VersionCase{"20190101", false},
                                           VersionCase{"2018110", true},      // gains a leading 0
                                           VersionCase{"2018110299", false},  // cut to 8
                                           VersionCase{"A0000000", false}, VersionCase{"   ", true},
                                           VersionCase{nullptr, true}));

TEST_F(StoreFileTest, MissingOrEmptyTargetOrRecordNeedsUpdate) {
  store_.ExtractTo(Target());
  std::filesystem::remove(Record());
  EXPECT_TRUE(store_.NeedsUpdate(Target())) << "no record";
  store_.ExtractTo(Target());
  WriteFileBytes(Target(), "");
  EXPECT_TRUE(store_.NeedsUpdate(Target())) << "empty file";
}

TEST_F(StoreFileTest, ReadOnlyTargetIsReplaced) {
  std::filesystem::create_directories(dir_.File("qxware/tool"));
  WriteFileBytes(Target(), "old");
  ASSERT_TRUE(SetReadOnlyFlag(Target(), true));
  store_.ExtractTo(Target());
  EXPECT_EQ(ReadFileBytes(Target()), "carried content");
}

TEST_F(StoreFileTest, BlankFileNameRaisesBeforeTouchingTheDisk) {
  store_.SetFileName("  \t");
  EXPECT_EQ(MessageOf([&] { store_.NeedsUpdate(Target()); }), "FileName不能为空!");
  EXPECT_EQ(MessageOf([&] { store_.ExtractTo(Target()); }), "FileName不能为空!");
  EXPECT_FALSE(PathExists(dir_.File("qxware")));
}

TEST_F(StoreFileTest, EmptyDataWritesAnEmptyFileThatNeedsUpdateAgain) {
  store_.SetFileData({});
  store_.ExtractTo(Target());
  EXPECT_EQ(FileSizeOf(Target(), false), 0);
  EXPECT_EQ(IniFile(Record()).ReadString("tool", "ver", ""), "20181102");
  EXPECT_TRUE(store_.NeedsUpdate(Target()));
}

TEST_F(StoreFileTest, CorruptDataLeavesTargetAbsentAndRecordUnchanged) {
  store_.ExtractTo(Target());
  std::vector<std::uint8_t> corrupt = Pack("carried content");
  corrupt.resize(corrupt.size() / 2);
  store_.SetFileData(corrupt);
  store_.SetSoftVer("20190101");
  EXPECT_THROW(store_.ExtractTo(Target()), Error);
  EXPECT_FALSE(PathExists(Target()));
  EXPECT_EQ(IniFile(Record()).ReadString("tool", "ver", ""), "20181102");
  EXPECT_TRUE(store_.NeedsUpdate(Target()));

  std::vector<std::uint8_t> zeroSize = Pack("x");
  zeroSize[0] = zeroSize[1] = zeroSize[2] = zeroSize[3] = 0;
  store_.SetFileData(zeroSize);
  EXPECT_THROW(store_.ExtractTo(Target()), Error);
}

TEST_F(StoreFileTest, ExecutablesStayRunnable) {
  const std::string elf =
      "\x7F"
      "ELF rest of a program";
  const auto packed = Pack(elf);
  store_.SetFileData(packed);
  store_.ExtractTo(Target());
  struct stat info {};
  ASSERT_EQ(stat(Target().c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
}

TEST(NormaliseVersion, TrimsCutsAndPads) {
  EXPECT_EQ(NormaliseVersion(""), "00000000");
  EXPECT_EQ(NormaliseVersion(" 2018110 "), "02018110");
  EXPECT_EQ(NormaliseVersion("201811029"), "20181102");
}

}  // namespace
}  // namespace pagefold
