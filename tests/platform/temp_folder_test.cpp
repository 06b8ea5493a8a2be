/*
 * Checks how temporary and work folders are named, made, guarded and swept. TempFolderFor derives
 * a temp_ folder beside a program, and TempFolder adds a run folder named after the host and
 * process id. A worker slot adds a w<n> folder beneath that. WorkFolderFor and
 * RemoveAbandonedWorkFolders run on scratch folders with fixed host names and ids, so each sweep
 * case can say which names count as ended runs of this machine. Names from UniqueTempName and
 * NewTempFilePath are split by a pattern, and RemoveTempFolder is expected to take the run's
 * folder and, once it is empty, its parent.
 */
#include "platform/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "platform/executable_path.h"
#include "platform/host_name.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/worker_slot.h"

namespace pagefold {
namespace {

// One row of the naming table: a program path and the folder TempFolderFor should derive from it.
struct TempFolderCase {
  const char* executable;  // path of a program
  const char* folder;      // its temporary folder
};

class TempFolderNameTest : public ::testing::TestWithParam<TempFolderCase> {};

TEST_P(TempFolderNameTest, IsTheProgramFolderPlusTempAndTheBareName) {
  // With the flag false nothing is made, so the folder must still not exist. The cases show that
  // only the last extension is dropped (.x86_64, .bin), and that spaces and non-ASCII names pass
  // through unchanged.
  EXPECT_EQ(TempFolderFor(GetParam().executable, false), GetParam().folder);
  EXPECT_FALSE(std::filesystem::exists(GetParam().folder));
}

INSTANTIATE_TEST_SUITE_P(Programs, TempFolderNameTest,
                         ::testing::ValuesIn(std::vector<TempFolderCase>{
                             {"/opt/tools/pagefold", "/opt/tools/temp_pagefold/"},
                             {"/opt/tools/pagefold.x86_64", "/opt/tools/temp_pagefold/"},
                             {"/opt/my tools/扫描.app.bin", "/opt/my tools/temp_扫描.app/"},
                         }));

// The three-argument form puts the temp_ folder under the given base rather than beside the
// program, still suffixed with the program's file name.
TEST(TempFolderNameTest, InAnotherBaseFolderKeepsTheProgramsName) {
  EXPECT_EQ(TempFolderFor("/run/user/1000/pagefold/", "/usr/bin/pagefold-cli", false),
            "/run/user/1000/pagefold/temp_pagefold-cli/");
}

TEST(TempFolderTest, EachRunWorksInAFolderNamedAfterItsMachineAndProcess) {
  // The run folder is the test binary's own temp_ folder plus host name and process id joined by a
  // hyphen, so two machines sharing the program folder get different run folders.
  EXPECT_EQ(TempFolder(false), ExeFolder() + "temp_platform_temp_folder_test/" +
                                   HostNameForFiles() + "-" + std::to_string(getpid()) + "/");
}

// Workers of one run convert side by side with fixed work-file names: each has a folder of its
// own inside the process's, made private like it; a thread outside a pool keeps the process's.
TEST(TempFolderTest, EachWorkerHasAWorkFolderOfItsOwn) {
  // Taken on the main thread, which holds no worker slot, so this is the process-level folder the
  // workers' folders must sit in.
  const std::string processFolder = TempFolder(false);
  std::string folders[2];
  struct stat modes[2]{};
  // Each thread sets its own slot before asking, so the folder returned depends on the calling
  // thread; k is captured by value because the loop variable moves on.
  std::thread workers[2];
  for (int k = 0; k < 2; ++k) {
    workers[k] = std::thread([&, k] {
      // Slots 1 and 2 are expected to give w1/ and w2/ below.
      const ScopedWorkerSlot slot(k + 1, 2);
      folders[k] = TempFolder(true);
      // The stat result is not checked; if it fails, the zero-initialised mode fails S_ISDIR
      // below.
      stat(folders[k].c_str(), &modes[k]);
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(folders[0], processFolder + "w1/");
  EXPECT_EQ(folders[1], processFolder + "w2/");
  for (const struct stat& info : modes) {
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the permission bits are compared: 0700 keeps every other user out of the worker's
    // files.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  // With the workers gone, a thread without a slot still gets the process folder.
  EXPECT_EQ(TempFolder(false), processFolder);
  // Removes this run's folder so later tests start without it.
  RemoveTempFolder();
}

TEST(WorkFolderTest, IsPrivateToTheUserAndRefusesLinks) {
  testing::ScopedTempDir dir;
  const std::string temp = dir.File("");
  // true asks for the folder to be made; its name is the host and process id joined by a hyphen.
  const std::string folder = WorkFolderFor(temp, "scan-01", 4242, true);
  EXPECT_EQ(folder, temp + "scan-01-4242/");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Opening the folder to everyone and asking again checks that an existing folder is narrowed
  // back to 0700 rather than accepted as it is.
  chmod(folder.c_str(), 0777);
  WorkFolderFor(temp, "scan-01", 4242, true);
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder others could write to is closed again";

  std::filesystem::create_directory(dir.File("elsewhere"));
  // A symbolic link at the would-be name must be refused even though it leads to a real folder.
  std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("scan-01-4243"));
  EXPECT_THROW(WorkFolderFor(temp, "scan-01", 4243, true), Error);
  // A plain file at the name is refused as well.
  testing::WriteFileBytes(dir.File("scan-01-4244"), "a file where the folder would be");
  EXPECT_THROW(WorkFolderFor(temp, "scan-01", 4244, true), Error);
}

// Equal process ids on two machines that share the program's folder are two runs.
TEST(WorkFolderTest, EqualProcessIdsOfTwoMachinesHaveTwoFolders) {
  testing::ScopedTempDir dir;
  // false makes nothing, so only the returned names are compared.
  EXPECT_NE(WorkFolderFor(dir.File(""), "node1", 4242, false),
            WorkFolderFor(dir.File(""), "node2", 4242, false));
}

// One folder name created before the sweep, and whether the sweep for host node-a should remove
// it.
struct SweepCase {
  const char* label;
  std::string name;  // of a folder in the temporary folder, made before the sweep
  bool removed;      // by the sweep of the machine "node-a"
};

// Lets gtest show a case by its label instead of dumping the struct's bytes.
void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.label;
}

class WorkFolderSweepTest : public ::testing::TestWithParam<SweepCase> {};

// Process ids above the kernel's limit (2^22) never run, on any machine; the sweep cannot know
// about another machine's processes, so it must leave theirs alone whatever their ids.
TEST_P(WorkFolderSweepTest, RemovesOnlyFoldersOfEndedRunsOfThisMachine) {
  const SweepCase& c = GetParam();
  testing::ScopedTempDir dir;
  // A nested folder holding a file checks that a removed run goes as a whole tree, not only when
  // empty.
  std::filesystem::create_directories(dir.File(c.name + "/inner"));
  testing::WriteFileBytes(dir.File(c.name + "/inner/work.tif"), "x");
  // A neighbour that matches no run name must survive every case.
  std::filesystem::create_directory(dir.File("neighbour"));

  // The return value counts removed folders, so it is 1 only in the removed cases.
  EXPECT_EQ(RemoveAbandonedWorkFolders(dir.File(""), "node-a"), c.removed ? 1 : 0);
  EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.removed);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("neighbour")));
}

// Only node-a-, followed by a positive decimal id with no leading zero that belongs to no running
// process, is removed. 4194400 and 99999999 exceed 2^22 (4194304), while the parent's and this
// process's ids are alive. node-a-1-4194400 belongs to a host named node-a-1. Other prefixes, a
// bare id, an empty id, zero and trailing letters are all left.
INSTANTIATE_TEST_SUITE_P(
    Folders, WorkFolderSweepTest,
    ::testing::Values(
        SweepCase{"this_machine_ended", "node-a-4194400", true},
        SweepCase{"this_machine_ended_long_id", "node-a-99999999", true},
        SweepCase{"this_machine_running", "node-a-" + std::to_string(getppid()), false},
        SweepCase{"this_machine_this_process", "node-a-" + std::to_string(getpid()), false},
        SweepCase{"other_machine_ended", "node-b-4194400", false},
        SweepCase{"machine_whose_name_extends_ours", "node-a-1-4194400", false},
        SweepCase{"machine_named_like_the_start_of_ours", "node-4194400", false},
        SweepCase{"process_id_alone", "4194400", false},
        SweepCase{"no_process_id", "node-a-", false},
        SweepCase{"leading_zero", "node-a-0123", false},
        SweepCase{"not_a_number", "node-a-4194401x", false},
        SweepCase{"process_id_zero", "node-a-0", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WorkFolderTest, AFileNamedLikeAWorkFolderStays) {
  testing::ScopedTempDir dir;
  // The name alone does not decide: a regular file named like an ended run is neither counted nor
  // removed.
  testing::WriteFileBytes(dir.File("node-a-4194402"), "a file, not a work folder");
  EXPECT_EQ(RemoveAbandonedWorkFolders(dir.File(""), "node-a"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("node-a-4194402")));
}

TEST(TempFolderTest, CreatesTheFolderWithItsParents) {
  testing::ScopedTempDir dir;
  // Creating with true also makes the missing a/b parents; a second call on the existing folder
  // returns the same path without error.
  const std::string folder = TempFolderFor(dir.File("a/b/tool"), true);
  EXPECT_EQ(folder, dir.File("a/b/temp_tool/"));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(TempFolderFor(dir.File("a/b/tool"), true), folder);
}

TEST(TempFolderTest, RaisesTheCreationMessageWhenTheFolderCannotBeMade) {
  testing::ScopedTempDir dir;
  // A file sitting where a parent folder must go makes creation fail.
  testing::WriteFileBytes(dir.File("plain"), "a file where a folder would have to be");
  const std::string expected = dir.File("plain/temp_tool/");
  try {
    TempFolderFor(dir.File("plain/tool"), true);
    FAIL() << "no error raised";
  } catch (const Error& error) {
    // The message is a fixed text, CR LF, then the folder that could not be made, with its
    // trailing slash.
    EXPECT_EQ(std::string(error.what()), "文件夹创建失败!\r\n" + expected);
  }
}

// Splits a unique name into its time stamp and counter, checking every other part on the way.
struct TempNameParts {
  std::string stamp;
  std::string counter;
};

// Records a failure and returns empty parts when the name is outside the folder or off the
// pattern.
TempNameParts PartsOf(const std::string& name, const std::string& folder) {
  // The name is a fixed prefix, a 14-digit stamp, this process's id, a counter and the extension;
  // the dot is escaped so it matches only itself.
  const std::regex pattern("qxware_temp_ocr_temp([0-9]{14})_" + std::to_string(getpid()) +
                           "_([0-9]+)\\.tif");
  std::smatch match;
  EXPECT_TRUE(name.starts_with(folder)) << name;
  // min keeps substr in range when the name is shorter than the folder, a case the EXPECT above
  // has already reported.
  const std::string rest = name.substr(std::min(folder.size(), name.size()));
  if (!std::regex_match(rest, match, pattern)) {
    ADD_FAILURE() << "unexpected name " << name;
    return {};
  }
  return {match[1], match[2]};
}

TEST(UniqueTempNameTest, HasTheFixedFormatWithCounterZero) {
  testing::ScopedTempDir dir;
  const std::string folder = dir.File("");
  const TempNameParts parts = PartsOf(UniqueTempName(folder, "ocr_temp", ".tif"), folder);
  // A fresh folder holds no file with this stamp, so the first counter is 0.
  EXPECT_EQ(parts.counter, "0");
  EXPECT_EQ(parts.stamp.size(), 14u);
}

TEST(UniqueTempNameTest, RepeatsUntilTheNameIsTakenThenCountsOn) {
  testing::ScopedTempDir dir;
  const std::string folder = dir.File("");
  // Both pairs of calls must fall within one second; a pair that straddles a second is retried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Asking twice before any file exists gives the same name; once the first is written, the next
    // name counts on to 1.
    const std::string first = UniqueTempName(folder, "ocr_temp", ".tif");
    const std::string again = UniqueTempName(folder, "ocr_temp", ".tif");
    testing::WriteFileBytes(first, "");
    const std::string next = UniqueTempName(folder, "ocr_temp", ".tif");
    const TempNameParts firstParts = PartsOf(first, folder);
    const TempNameParts nextParts = PartsOf(next, folder);
    // A differing stamp means the second changed between calls; the written file is removed so the
    // next attempt starts on an empty folder.
    if (firstParts.stamp != PartsOf(again, folder).stamp || firstParts.stamp != nextParts.stamp) {
      std::filesystem::remove(first);
      continue;
    }
    EXPECT_EQ(again, first);
    EXPECT_EQ(firstParts.counter, "0");
    EXPECT_EQ(nextParts.counter, "1");
    return;
  }
  // Reached only if all five attempts crossed a second boundary.
  FAIL() << "every attempt straddled a second";
}

TEST(NewTempFilePathTest, CreatesTheTempFolderAndEndsWithIt) {
  const std::string folder = TempFolder(false);
  // NewTempFilePath makes the run's folder and returns a name inside it, but does not create the
  // file.
  const std::string path = NewTempFilePath("ocr_temp", ".tif");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  PartsOf(path, folder);
  EXPECT_FALSE(std::filesystem::exists(path));

  testing::WriteFileBytes(path, "work file");
  // A folder of another run beside ours, inside the shared program folder.
  const std::string otherRun = TempFolderFor(ExecutablePath(), false) + "other-host-1/";
  std::filesystem::create_directory(otherRun);
  // Removal takes this run's folder with its file but keeps the parent while another run's folder
  // is still in it.
  RemoveTempFolder();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(otherRun)) << "another run's folder stays, with its parent";
  std::filesystem::remove(otherRun);
  // Once the parent is empty, a second removal takes it too.
  RemoveTempFolder();
  EXPECT_FALSE(std::filesystem::exists(TempFolderFor(ExecutablePath(), false)));
}

}  // namespace
}  // namespace pagefold
