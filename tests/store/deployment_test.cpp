/*
 * Checks that each of three packed tools is deployed under XDG_DATA_HOME byte for byte as built,
 * with its mode and with its SHA-256 digest recorded as the version in a record file beside it.
 * The fixture points XDG_DATA_HOME at a scratch folder for each test. Each case names the
 * ToolDeployment method through a member pointer, so the same tests run for every tool. They also
 * cover replacing an older build, a damaged copy noticed only by a fresh ToolDeployment, and
 * refusing folders others may write to.
 */
#include "store/deployment.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "store/sha256.h"
#include "support/error_message.h"
#include "support/test_names.h"
#include "support/test_support.h"
#include "util/ini_file.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// One tool: the deployment method to call, where its file must land, the built file to compare
// with, and the expected mode.
struct ToolCase {
  const char* name;
  // Called on a ToolDeployment through this pointer in Deploy; returns the path it deployed to.
  std::string (ToolDeployment::*deploy)();
  const char* folder;  // below ToolRoot()
  const char* file;    // names the file and its section of the version record
  const char* built;   // the file the build packed
  mode_t mode;
};

void PrintTo(const ToolCase& tool, std::ostream* out) {
  *out << tool.name;
}

class DeployedTools : public ::testing::TestWithParam<ToolCase> {
 protected:
  // Set before each test and removed after it, so deployments land in the scratch folder.
  void SetUp() override { setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1); }
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }

  std::string Deploy(ToolDeployment& tools) const { return (tools.*GetParam().deploy)(); }
  std::string Folder() const { return dir_.File("data/qxware/") + GetParam().folder; }
  std::string Target() const { return Folder() + "/" + GetParam().file; }
  std::string Record() const { return Folder() + "/QxStoreFile.ini"; }
  std::string Built() const { return ReadFileBytes(GetParam().built); }

  ScopedTempDir dir_;
};

TEST_P(DeployedTools, AreTheBuiltFileRecordedByItsDigest) {
  ToolDeployment tools;
  EXPECT_EQ(Deploy(tools), Target());
  const std::string built = Built();
  EXPECT_EQ(ReadFileBytes(Target()), built);
  // The record's ver key in the tool's section holds the hex SHA-256 of the built bytes.
  EXPECT_EQ(IniFile(Record()).ReadString(GetParam().file, "ver", ""),
            Sha256Hex({reinterpret_cast<const std::uint8_t*>(built.data()), built.size()}));
  struct stat info {};
  ASSERT_EQ(stat(Target().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, GetParam().mode);
}

TEST_P(DeployedTools, AnOlderBuildIsReplacedAtTheNextRun) {
  ToolDeployment first;
  Deploy(first);
  // What an earlier build left: other content under a version record of its own.
  WriteFileBytes(Target(), "an earlier build of the tool");
  // A version that is no digest of the build, so the next run sees a mismatch.
  IniFile(Record()).WriteString(GetParam().file, "ver", "00000000");
  ToolDeployment next;
  Deploy(next);
  EXPECT_EQ(ReadFileBytes(Target()), Built());
}

TEST_P(DeployedTools, ATruncatedCopyUnderAnIntactRecordIsRewrittenAtTheNextRun) {
  ToolDeployment first;
  Deploy(first);
  const std::string record = ReadFileBytes(Record());
  std::filesystem::resize_file(Target(), std::filesystem::file_size(Target()) / 2);
  ASSERT_EQ(ReadFileBytes(Record()), record);
  // The same object does not check again, so the damage stays until a fresh ToolDeployment runs.
  Deploy(first);
  EXPECT_NE(ReadFileBytes(Target()), Built()) << "checked once per run";
  ToolDeployment next;
  Deploy(next);
  EXPECT_EQ(ReadFileBytes(Target()), Built());
}

TEST_P(DeployedTools, AreNotWrittenIntoAFolderThatOthersMayWrite) {
  for (const std::string& folder : {dir_.File("data/qxware/"), Folder() + "/"}) {
    std::filesystem::create_directories(folder);
    // Group-writable at each level in turn: the shared base folder, then the tool's own folder.
    chmod(folder.c_str(), 0775);
    ToolDeployment tools;
    // The message names the open folder, and nothing is deployed into it.
    EXPECT_EQ(MessageOf([&] { Deploy(tools); }), "工具目录可被其他用户写入!\r\n" + folder);
    EXPECT_FALSE(std::filesystem::exists(Target()));
    // Closed again so this level does not trip the check meant for the next one.
    chmod(folder.c_str(), 0755);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, DeployedTools,
                         ::testing::Values(ToolCase{"Jbig2Encoder",
                                                    &ToolDeployment::DeployJbig2Encoder, "jbig2",
                                                    "jbig2", JBIG2_PROGRAM, 0755},
                                           ToolCase{"PdfLibrary", &ToolDeployment::DeployPdfLibrary,
                                                    "pdflib", "pdflib.so", PDFLIB_LIBRARY, 0644},
                                           ToolCase{"OcrHelper", &ToolDeployment::DeployOcrHelper,
                                                    "qxocr", "qxocr", QXOCR_PROGRAM, 0755}),
                         testing::ParamName());

}  // namespace
}  // namespace pagefold
