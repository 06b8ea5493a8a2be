/*
 * Checks how the settings, log and temporary-base folders are chosen: beside the executable when
 * its folder can be written, otherwise from HOME and the XDG variables. PlacesFor takes the
 * executable's folder and a lookup for environment variables, so each case feeds a map instead of
 * the real environment and can check that working out the places makes no folders. The remaining
 * tests cover ProgramPlaces on the real binary and the two folder makers. MakeUserFolder makes
 * missing folders with mode 0700; MakePrivateUserFolder also refuses links, files and other users'
 * folders.
 */
#include "platform/user_places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/executable_path.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

// In the texts of a case, "{dir}" stands for a fresh folder of the test and "{uid}" for the
// user's id.
struct PlacesCase {
  const char* name;
  // Whether the executable folder used exists, which decides whether it can be written.
  bool writableExe;
  // Variables before {dir} and {uid} are expanded; a name missing from the map reads as unset.
  std::map<std::string, std::string> environment;
  mode_t runtimeMode;  // of {dir}/runtime, made for every case
  // Expected folders when the executable folder is not writable; left empty otherwise, since then
  // all three are the executable folder.
  const char* settings;
  const char* logs;
  const char* tempBase;
};

// Replaces each token in turn; {uid} becomes the effective user id, so expected temp names carry
// the id of the user running the test.
std::string Expand(std::string text, const std::string& dir) {
  for (const auto& [token, value] :
       {std::pair<std::string, std::string>{"{dir}", dir}, {"{uid}", std::to_string(geteuid())}}) {
    text = ReplaceText(text, token, value, false);
  }
  return text;
}

class PlacesForTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(PlacesForTest, FollowTheExecutableFolderOrTheXdgVariables) {
  const PlacesCase& c = GetParam();
  testing::ScopedTempDir dir;
  const std::string root = dir.Path().string();
  std::filesystem::create_directory(dir.File("runtime"));
  // The runtime folder's mode decides whether XDG_RUNTIME_DIR is used: at 0755
  // (RuntimeOpenToOthers) the temp base falls back to TMPDIR.
  chmod(dir.File("runtime").c_str(), c.runtimeMode);
  // A folder that does not exist cannot be written to, even by root.
  const std::string exeFolder = c.writableExe ? root + "/" : root + "/missing/bin/";
  std::map<std::string, std::string> environment;
  for (const auto& [name, value] : c.environment) {
    environment[name] = Expand(value, root);
  }

  // The lambda returns pointers into the local map, which stays alive and unchanged for the whole
  // call.
  const UserPlaces places = PlacesFor(exeFolder, [&](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });

  EXPECT_EQ(places.besideExecutable, c.writableExe);
  // When writable, each place is the executable folder itself, trailing slash included.
  EXPECT_EQ(places.settings, c.writableExe ? exeFolder : Expand(c.settings, root));
  EXPECT_EQ(places.logs, c.writableExe ? exeFolder : Expand(c.logs, root));
  EXPECT_EQ(places.tempBase, c.writableExe ? exeFolder : Expand(c.tempBase, root));
  // Only runtime may remain in the test folder, so working out the places must not create folders.
  EXPECT_EQ(testing::NamesIn(dir.Path()), std::vector<std::string>{"runtime"})
      << "working out the places makes nothing";
}

// Every variable set to an absolute path; XDG_STATE_HOME's trailing slash must not end up doubled
// in the log folder.
const std::map<std::string, std::string> kAllSet = {
    {"HOME", "/home/u"},           {"XDG_CONFIG_HOME", "/cfg"},
    {"XDG_STATE_HOME", "/state/"}, {"XDG_RUNTIME_DIR", "{dir}/runtime"},
    {"TMPDIR", "/var/tmp"},
};

// Relative values count as unset, falling back to HOME/.config, HOME/.local/state and
// /tmp/<name>-<uid>/. A missing runtime folder falls back the same way, to /tmp when TMPDIR is
// unset.
INSTANTIATE_TEST_SUITE_P(Cases, PlacesForTest,
                         ::testing::ValuesIn(std::vector<PlacesCase>{
                             {"WritableAllSet", true, kAllSet, 0700, "", "", ""},
                             {"WritableNoneSet", true, {}, 0700, "", "", ""},
                             {"AllSet", false, kAllSet, 0700, "/cfg/pagefold/", "/state/pagefold/",
                              "{dir}/runtime/pagefold/"},
                             {"OnlyHome",
                              false,
                              {{"HOME", "/home/u"}},
                              0700,
                              "/home/u/.config/pagefold/",
                              "/home/u/.local/state/pagefold/",
                              "/tmp/pagefold-{uid}/"},
                             {"RelativeValuesIgnored",
                              false,
                              {{"HOME", "/home/u"},
                               {"XDG_CONFIG_HOME", "cfg"},
                               {"XDG_STATE_HOME", "state"},
                               {"XDG_RUNTIME_DIR", "runtime"},
                               {"TMPDIR", "tmp"}},
                              0700,
                              "/home/u/.config/pagefold/",
                              "/home/u/.local/state/pagefold/",
                              "/tmp/pagefold-{uid}/"},
                             {"RuntimeOpenToOthers", false, kAllSet, 0755, "/cfg/pagefold/",
                              "/state/pagefold/", "/var/tmp/pagefold-{uid}/"},
                             {"RuntimeMissing",
                              false,
                              {{"HOME", "/home/u"}, {"XDG_RUNTIME_DIR", "{dir}/gone"}},
                              0700,
                              "/home/u/.config/pagefold/",
                              "/home/u/.local/state/pagefold/",
                              "/tmp/pagefold-{uid}/"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlacesForTest, AFolderTheUserMayNotWriteToIsLeft) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may write to any folder";
  }
  testing::ScopedTempDir dir;
  // 0555 makes the folder read-only even for its owner; root is skipped above because it writes
  // regardless.
  chmod(dir.Path().c_str(), 0555);
  const UserPlaces places = PlacesFor(dir.File(""), [](const char* name) -> const char* {
    return std::string_view(name) == "HOME" ? "/home/u" : nullptr;
  });
  // Reopened straight after the call so the scoped folder can still be removed.
  chmod(dir.Path().c_str(), 0700);
  EXPECT_FALSE(places.besideExecutable);
  EXPECT_EQ(places.settings, "/home/u/.config/pagefold/");
}

TEST(ProgramPlacesTest, AProgramInAWritableFolderKeepsEverythingBesideItself) {
  // Depends on where the test binary lives, so it is skipped when the user cannot write there.
  if (access(ExeFolder().c_str(), W_OK) != 0) {
    GTEST_SKIP() << "this user may not write to the test's own folder";
  }
  EXPECT_TRUE(ProgramPlaces().besideExecutable);
  EXPECT_EQ(SettingsFolder(), ExeFolder());
  EXPECT_EQ(LogFolder(), ExeFolder());
  EXPECT_EQ(TempBaseFolder(false), ExeFolder());
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  // lstat, so a link would report its own mode rather than its target's.
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(MakeUserFolderTest, MakesTheMissingFoldersForTheUserAlone) {
  testing::ScopedTempDir dir;
  // The parent is set to 0755 first so the test can show that existing folders keep their mode.
  chmod(dir.Path().c_str(), 0755);
  MakeUserFolder(dir.File("state/pagefold/"));
  EXPECT_EQ(ModeOf(dir.File("state")), 0700u);
  EXPECT_EQ(ModeOf(dir.File("state/pagefold")), 0700u);
  EXPECT_EQ(ModeOf(dir.Path().string()), 0755u) << "an existing folder is left as it is";
  // Calling again on the existing folder, this time without a trailing slash, must not throw.
  MakeUserFolder(dir.File("state/pagefold"));

  testing::WriteFileBytes(dir.File("file"), "x");
  // A file in the middle of the path makes the call throw.
  EXPECT_THROW(MakeUserFolder(dir.File("file/pagefold/")), Error);
}

TEST(MakePrivateFolderTest, MakesAClosedFolderAndClosesAnOpenOne) {
  testing::ScopedTempDir dir;
  MakePrivateUserFolder(dir.File("tmp/pagefold-1000/"));
  EXPECT_EQ(ModeOf(dir.File("tmp/pagefold-1000")), 0700u);
  // An existing folder open to everyone is narrowed back to 0700.
  chmod(dir.File("tmp/pagefold-1000").c_str(), 0777);
  MakePrivateUserFolder(dir.File("tmp/pagefold-1000/"));
  EXPECT_EQ(ModeOf(dir.File("tmp/pagefold-1000")), 0700u);
}

// Somebody else may have made the name first, in a temporary folder that everyone can write to.
TEST(MakePrivateFolderTest, RefusesALinkOrAFileAtTheName) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directory(dir.File("elsewhere"));
  std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("linked"));
  testing::WriteFileBytes(dir.File("file"), "x");
  // Both names end in a slash, and the message must name the path exactly as given.
  for (const char* name : {"linked/", "file/"}) {
    try {
      MakePrivateUserFolder(dir.File(name));
      ADD_FAILURE() << name << " was accepted";
    } catch (const Error& error) {
      // The message is a fixed text, CR LF, then the refused path.
      EXPECT_EQ(std::string(error.what()), "工作文件夹不安全!\r\n" + dir.File(name));
    }
  }
}

TEST(MakePrivateFolderTest, RefusesAnotherUsersFolder) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root can give a folder to another user";
  }
  testing::ScopedTempDir dir;
  std::filesystem::create_directory(dir.File("foreign"));
  // ASSERT ends the test if the hand-over fails, since the folder would then still be the test
  // user's.
  ASSERT_EQ(chown(dir.File("foreign").c_str(), 65534, 65534), 0);
  EXPECT_THROW(MakePrivateUserFolder(dir.File("foreign/")), Error);
}

}  // namespace
}  // namespace pagefold
