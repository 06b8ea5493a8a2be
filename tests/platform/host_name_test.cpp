/*
 * Tests that FileSafeHostName turns characters unfit for a file name into '_', and that
 * HostNameForFiles applies it to this machine's name.
 */
#include "platform/host_name.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace pagefold {
namespace {

struct HostNameCase {
  const char* hostName;  // as the system gives it
  const char* safe;      // as part of a file name
};

class FileSafeHostNameTest : public ::testing::TestWithParam<HostNameCase> {};

TEST_P(FileSafeHostNameTest, KeepsLettersDigitsDotsAndHyphensOnly) {
  EXPECT_EQ(FileSafeHostName(GetParam().hostName), GetParam().safe);
}

// Each byte of a multibyte UTF-8 character is replaced, so two three-byte characters give six
// underscores. "", "." and ".." each become "_", while a name that only starts with a dot is kept.
INSTANTIATE_TEST_SUITE_P(Names, FileSafeHostNameTest,
                         ::testing::ValuesIn(std::vector<HostNameCase>{
                             {"node-07.cluster.example", "node-07.cluster.example"},
                             {"Scan_PC", "Scan_PC"},
                             {"a/b\\c d:e", "a_b_c_d_e"},
                             {"扫描", "______"},
                             {"", "_"},
                             {".", "_"},
                             {"..", "_"},
                             {".hidden", ".hidden"},
                         }));

TEST(HostNameForFilesTest, IsThisMachinesNameMadeSafe) {
  char name[256] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even if the name is
  // truncated.
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(HostNameForFiles(), FileSafeHostName(name));
  EXPECT_FALSE(HostNameForFiles().empty());
}

}  // namespace
}  // namespace pagefold
