/*
 * Tests encoding detection and reading of text files. Each parameterised case writes raw bytes to
 * a temporary file and checks DetectTextEncoding, ReadTextFile and ReadTextFileWide against them.
 * Two more tests cover the length limit and the error raised for a missing file. The cases show
 * that a little-endian UTF-16 mark and a UTF-8 mark are recognised and stripped, while a
 * big-endian mark is read as unmarked bytes.
 */
#include "util/text_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"

namespace pagefold {
namespace {

using testing::ScopedTempDir;
using testing::WriteFileBytes;

struct TextCase {
  const char* label;
  std::string bytes;      // file content
  TextEncoding encoding;  // DetectTextEncoding
  std::string narrow;     // ReadTextFile, whole
  std::u16string wide;    // ReadTextFileWide, whole
};

// Printing only the label lets a failing case name itself instead of dumping raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.label;
}

class TextFiles : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFiles, DetectAndRead) {
  ScopedTempDir dir;
  const std::string path = dir.File("t.txt");
  WriteFileBytes(path, GetParam().bytes);
  EXPECT_EQ(DetectTextEncoding(path), GetParam().encoding);
  EXPECT_EQ(ReadTextFile(path, -1), GetParam().narrow);
  EXPECT_EQ(ReadTextFileWide(path, 0), GetParam().wide);
}

// An odd last byte of a UTF-16 file is dropped. An unmarked multibyte sequence stays as bytes in
// the narrow read but decodes in the wide one. Each byte of a big-endian mark that cannot decode
// becomes U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextFiles,
    ::testing::Values(TextCase{"empty", "", TextEncoding::Unmarked, "", u""},
                      TextCase{"bare_utf16_mark", "\xFF\xFE", TextEncoding::Utf16Le, "", u""},
                      TextCase{"utf8_mark", "\xEF\xBB\xBFok", TextEncoding::Utf8, "ok", u"ok"},
                      TextCase{"utf16_mark", std::string("\xFF\xFEo\0k\0", 6),
                               TextEncoding::Utf16Le, "ok", u"ok"},
                      TextCase{"utf16_odd_last_byte", std::string("\xFF\xFEo\0k\0!", 7),
                               TextEncoding::Utf16Le, "ok", u"ok"},
                      TextCase{"unmarked", "ok", TextEncoding::Unmarked, "ok", u"ok"},
                      TextCase{"unmarked_utf8_kept_as_bytes", "\xE5\xBC\x80",
                               TextEncoding::Unmarked, "\xE5\xBC\x80", u"\u5F00"},
                      TextCase{"big_endian_mark_not_recognised", std::string("\xFE\xFF\0o", 4),
                               TextEncoding::Unmarked, std::string("\xFE\xFF\0o", 4),
                               std::u16string(u"\uFFFD\uFFFD\0o", 4)},
                      TextCase{"utf16_chinese", std::string("\xFF\xFE\x00\x5F\xD1\x53", 6),
                               TextEncoding::Utf16Le, "开发", u"开发"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(TextFiles, MaximumLengthCountsCharactersOfTheResult) {
  ScopedTempDir dir;
  const std::string path = dir.File("t.txt");
  WriteFileBytes(path, std::string("\xFF\xFE"
                                   "a\0b\0c\0",
                                   8));
  // Under a UTF-16 mark, a limit of 2 keeps the first two of the three characters in both reads.
  EXPECT_EQ(ReadTextFileWide(path, 2), u"ab");
  EXPECT_EQ(ReadTextFile(path, 2), "ab");
  WriteFileBytes(path, "\xEF\xBB\xBF开发");
  // After the UTF-8 mark, the first character takes three bytes and the second three more. A limit
  // of 4 would split the second, so the read stops at three bytes.
  EXPECT_EQ(ReadTextFile(path, 4), "开") << "never cut inside a character";
}

TEST(TextFiles, MissingFileRaisesWithPath) {
  ScopedTempDir dir;
  const std::string path = dir.File("missing.txt");
  // Unary + turns each captureless lambda into a plain function pointer, so all three fit one
  // initializer list.
  for (auto read : {+[](const std::string& p) { DetectTextEncoding(p); },
                    +[](const std::string& p) { ReadTextFile(p, -1); },
                    +[](const std::string& p) { ReadTextFileWide(p, -1); }}) {
    try {
      read(path);
      FAIL() << "expected an error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "文件不存在!" + path);
    }
  }
}

}  // namespace
}  // namespace pagefold
