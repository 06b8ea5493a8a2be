/*
 * Checks how ToolRoot picks the per-user tool folder: from an absolute XDG_DATA_HOME, then an
 * absolute HOME, then the home of the password entry. It also checks how CheckToolFolder and
 * MakeToolFolder refuse folders that other users could change. ScopedEnvironment changes variables
 * for one test and restores them when it goes out of scope. The case without a password entry runs
 * in a forked child that takes on an unused user id and sends its answer back through a pipe, so
 * the test process keeps its own user. Messages are compared whole, their lines joined by "\r\n".
 */
#include "store/tool_root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include <gtest/gtest.h>

#include "support/error_message.h"
#include "support/test_names.h"
#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::MessageOf;
using testing::ScopedTempDir;

// Sets environment variables for one scope and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  // Restores each saved value in the order Set saved it; a variable that was unset is unset again.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      Apply(name.c_str(), value ? value->c_str() : nullptr);
    }
  }

  // nullptr unsets the variable.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string before Apply runs, because the pointer from getenv
    // need not stay valid once the variable is set or unset.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    Apply(name, value);
  }

 private:
  static void Apply(const char* name, const char* value) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  // Each variable's name with its value before Set, or nullopt when it was unset.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives "" when this user has no password entry, which makes the expected root start at
// "/.local/share".
std::string PasswordHome() {
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

struct RootCase {
  const char* name;
  const char* dataHome;  // XDG_DATA_HOME; nullptr: unset
  const char* home;      // HOME; nullptr: unset
  const char* expected;  // nullptr: below the home folder of the password entry
};

// Shows a failing case by its name rather than by its fields.
void PrintTo(const RootCase& c, std::ostream* out) {
  *out << c.name;
}

class ToolRoots : public ::testing::TestWithParam<RootCase> {};

TEST_P(ToolRoots, FollowTheEnvironmentThenThePasswordEntry) {
  ScopedEnvironment environment;
  environment.Set("XDG_DATA_HOME", GetParam().dataHome);
  environment.Set("HOME", GetParam().home);
  // A null expected means no absolute variable applies, so the root falls back to the password
  // entry's home.
  const std::string expected = GetParam().expected != nullptr
                                   ? GetParam().expected
                                   : PasswordHome() + "/.local/share/qxware/";
  EXPECT_EQ(ToolRoot(), expected);
}

// Relative values are ignored: "data" as XDG_DATA_HOME gives way to HOME, and a relative HOME with
// an empty XDG_DATA_HOME gives way to the password entry. A trailing "/" on XDG_DATA_HOME is not
// doubled.
INSTANTIATE_TEST_SUITE_P(
    Environments, ToolRoots,
    ::testing::Values(RootCase{"DataHome", "/data/x", "/home/u", "/data/x/qxware/"},
                      RootCase{"DataHomeWithSlash", "/data/x/", nullptr, "/data/x/qxware/"},
                      RootCase{"RelativeDataHome", "data", "/home/u",
                               "/home/u/.local/share/qxware/"},
                      RootCase{"Home", nullptr, "/home/u", "/home/u/.local/share/qxware/"},
                      RootCase{"NoHome", nullptr, nullptr, nullptr},
                      RootCase{"RelativeHome", "", "home/u", nullptr}),
    testing::ParamName());

// What ToolRoot() gives, the folder or the message it raises, in a child process that runs
// under a user id without a password entry.
std::string ToolRootOfUserWithoutEntry(uid_t uid, const char* dataHome, const char* home) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    return "pipe failed";
  }
  // setuid runs only after the fork, so only the child loses root; if setuid fails, the child
  // still reports "setuid failed".
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    std::string answer = "setuid failed";
    if (setuid(uid) == 0) {
      ScopedEnvironment environment;
      environment.Set("XDG_DATA_HOME", dataHome);
      environment.Set("HOME", home);
      try {
        answer = ToolRoot();
      } catch (const Error& error) {
        answer = error.what();
      }
    }
    // The answer goes out in one write, and _exit skips the atexit handlers and static destructors
    // the child shares with the test process. A short write gives exit status 1, but the parent
    // returns whatever bytes arrived and never checks the status.
    const ssize_t written = write(pipeFds[1], answer.data(), answer.size());
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  // Closing the parent's copy of the write end lets read return 0 once the child exits; otherwise
  // the loop below would block for ever.
  close(pipeFds[1]);
  std::string answer;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  int status = 0;
  // Reaps the child so that it does not linger as a zombie.
  waitpid(pid, &status, 0);
  return answer;
}

struct NoEntryCase {
  const char* name;
  const char* dataHome;  // XDG_DATA_HOME; nullptr: unset
  const char* home;      // HOME; nullptr: unset
  const char* expected;
};

void PrintTo(const NoEntryCase& c, std::ostream* out) {
  *out << c.name;
}

class UserWithoutPasswordEntry : public ::testing::TestWithParam<NoEntryCase> {};

TEST_P(UserWithoutPasswordEntry, GetsAMessageInsteadOfASharedFolder) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root can take on a user id that has no password entry";
  }
  // Searches upward from 54321 for the first id that has no password entry, so getpwuid in the
  // child finds nothing.
  uid_t uid = 54321;
  while (getpwuid(uid) != nullptr) {
    ++uid;
  }
  const std::string answer = ToolRootOfUserWithoutEntry(uid, GetParam().dataHome, GetParam().home);
  EXPECT_EQ(answer, GetParam().expected);
  // Whatever the outcome, the answer must not fall back to a folder under /tmp.
  EXPECT_EQ(answer.find("/tmp"), std::string::npos);
}

// Two lines joined by "\r\n": the message ToolRoot raises when neither variable gives an absolute
// path and no password entry exists.
constexpr const char* kNoHome =
    "无法确定用户主目录,工具无法部署!\r\n请设置HOME或XDG_DATA_HOME环境变量";

// An empty or relative HOME counts as no home, while an absolute XDG_DATA_HOME still works without
// a password entry.
INSTANTIATE_TEST_SUITE_P(Environments, UserWithoutPasswordEntry,
                         ::testing::Values(NoEntryCase{"NoHome", nullptr, nullptr, kNoHome},
                                           NoEntryCase{"EmptyHome", nullptr, "", kNoHome},
                                           NoEntryCase{"RelativeHome", "data", "home", kNoHome},
                                           NoEntryCase{"DataHome", "/data/x", nullptr,
                                                       "/data/x/qxware/"}),
                         testing::ParamName());

struct FolderCase {
  const char* name;
  // Makes something at the path; false when this user cannot.
  std::function<bool(const std::string&)> prepare;
  const char* message;  // the message's first line; "" when the folder is accepted
  bool withReason;      // the system's reason for ENOENT follows the path
};

// create_directory leaves an existing folder alone, and chmod then sets the mode exactly, whatever
// the umask; the result reports only whether chmod succeeded.
bool MakeFolder(const std::string& path, mode_t mode) {
  std::filesystem::create_directory(path);
  return chmod(path.c_str(), mode) == 0;
}

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

class ToolFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ToolFolders, BelongToThisUserAlone) {
  ScopedTempDir dir;
  const std::string folder = dir.File("tool");
  if (!GetParam().prepare(folder)) {
    GTEST_SKIP() << "this user cannot prepare the folder";
  }
  // An empty first line expects "(no error)". Otherwise the expected text is the first line and
  // the folder path, plus the system's text for ENOENT for the missing case, all joined by "\r\n".
  std::string expected;
  if (*GetParam().message != '\0') {
    expected = std::string(GetParam().message) + "\r\n" + folder;
    if (GetParam().withReason) {
      expected += "\r\n" + std::system_category().message(ENOENT);
    }
  }
  EXPECT_EQ(MessageOf([&] { CheckToolFolder(folder); }),
            expected.empty() ? "(no error)" : expected);
}

// 0755 and 0700 pass, while any group or other write bit fails, even with the sticky bit set.
INSTANTIATE_TEST_SUITE_P(
    Folders, ToolFolders,
    ::testing::Values(
        FolderCase{"Private", [](auto& path) { return MakeFolder(path, 0755); }, "", false},
        FolderCase{"OwnerOnly", [](auto& path) { return MakeFolder(path, 0700); }, "", false},
        FolderCase{"GroupWritable", [](auto& path) { return MakeFolder(path, 0775); },
                   "工具目录可被其他用户写入!", false},
        FolderCase{"OthersWritable", [](auto& path) { return MakeFolder(path, 0757); },
                   "工具目录可被其他用户写入!", false},
        FolderCase{"SharedWithStickyBit", [](auto& path) { return MakeFolder(path, 01777); },
                   "工具目录可被其他用户写入!", false},
        FolderCase{"OwnedByAnotherUser",
                   [](auto& path) {
                     // Only root can give a folder away; 65534 is "nobody".
                     const uid_t other = geteuid() == 65534 ? 65533 : 65534;
                     // chown fails for a non-root user, so prepare returns false and the case is
                     // skipped.
                     return MakeFolder(path, 0755) && chown(path.c_str(), other, -1) == 0;
                   },
                   "工具目录不属于当前用户!", false},
        FolderCase{"File",
                   [](auto& path) {
                     // A regular file at the path, which CheckToolFolder must reject as not a
                     // folder.
                     testing::WriteFileBytes(path, "x");
                     return true;
                   },
                   "工具目录不是文件夹!", false},
        FolderCase{"Missing", [](auto&) { return true; }, "工具目录无法访问!", true}),
    testing::ParamName());

mode_t ModeOf(const std::string& path) {
  // EXPECT_EQ is used rather than ASSERT_EQ because the ASSERT macros need a void function. When
  // stat fails, the zeroed info yields mode 0, so the caller's check fails too.
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type bits.
  return info.st_mode & 07777;
}

TEST(MakeToolFolder, CreatesEachMissingFolderClosedToOthersWhateverTheUmask) {
  ScopedTempDir dir;
  // With umask 0, a folder made with a wide mode would stay wide, so 0755 on every level shows
  // that MakeToolFolder sets the mode itself. The umask is process-wide, hence it is restored
  // right after the call.
  const mode_t previous = umask(0);
  MakeToolFolder(dir.File("a/b/c/"));
  umask(previous);
  for (const char* folder : {"a", "a/b", "a/b/c"}) {
    EXPECT_EQ(ModeOf(dir.File(folder)), 0755u) << folder;
  }
}

TEST(MakeToolFolder, RefusesAnExistingFolderThatOthersMayWrite) {
  ScopedTempDir dir;
  // The folder already exists with group write, and MakeToolFolder must refuse it rather than
  // accept it; no system reason follows the path.
  MakeFolder(dir.File("tool"), 0775);
  EXPECT_EQ(MessageOf([&] { MakeToolFolder(dir.File("tool")); }),
            "工具目录可被其他用户写入!\r\n" + dir.File("tool"));
}

TEST(MakeToolFolder, FileInTheWayRaisesWithTheReason) {
  ScopedTempDir dir;
  // A regular file named "a" blocks making "a/b", so the message carries the system's text for
  // ENOTDIR.
  testing::WriteFileBytes(dir.File("a"), "x");
  EXPECT_EQ(
      MessageOf([&] { MakeToolFolder(dir.File("a/b")); }),
      "目录不能被建立!\r\n" + dir.File("a/b") + "\r\n" + std::system_category().message(ENOTDIR));
}

}  // namespace
}  // namespace pagefold
