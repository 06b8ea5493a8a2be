#include "batch/log_text.h"

#include <string>

#include <gtest/gtest.h>

namespace pagefold {
namespace {

struct EscapeCase {
  const char* label;
  std::string text;      // as a name or message holds it
  std::string expected;  // as a log line shows it
};

class EscapedLogText : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedLogText, ShowsControlCharactersAsEscapesAndEverythingElseAsItIs) {
  EXPECT_EQ(EscapedForLog(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedLogText,
    ::testing::Values(EscapeCase{"plain", "/scan/2019/第1卷 a.tif", "/scan/2019/第1卷 a.tif"},
                      EscapeCase{"forged_entry", "/in/a\r\n处理结果:合格\r\n----------.tif",
                                 "/in/a\\r\\n处理结果:合格\\r\\n----------.tif"},
                      EscapeCase{"tab", "a\tb", "a\\tb"},
                      EscapeCase{"nul", std::string("a\0b", 3), "a\\x00b"},
                      EscapeCase{"other_c0", "\x01\x1b[31m\x1f", "\\x01\\x1b[31m\\x1f"},
                      EscapeCase{"del", "a\x7f", "a\\x7f"},
                      // A backslash and bytes that are not UTF-8 are not control characters.
                      EscapeCase{"backslash", "a\\nb", "a\\nb"},
                      EscapeCase{"high_bytes", "\x80\xff\xc3", "\x80\xff\xc3"},
                      EscapeCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// No control character survives, whatever the byte.
TEST(EscapedLogTextBytes, LeaveNoControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string line = EscapedForLog(std::string(1, static_cast<char>(byte)));
    for (const char c : line) {
      const auto shown = static_cast<unsigned char>(c);
      EXPECT_TRUE(shown >= 0x20 && shown != 0x7f) << "byte " << byte;
    }
    EXPECT_EQ(line.size() == 1, byte >= 0x20 && byte != 0x7f) << "byte " << byte;
  }
}

}  // namespace
}  // namespace pagefold
