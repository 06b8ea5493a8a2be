/*
 * Checks UTF-8 to UTF-16 conversion both ways, including a character beyond the basic plane, and
 * that truncated, overlong or lone-surrogate input becomes U+FFFD rather than failing.
 */
#include "util/utf.h"

#include <gtest/gtest.h>

namespace pagefold {
namespace {

TEST(Utf, RoundTripsAllPlanes) {
  const std::string text = "aé开😀";
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"aé开😀");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD") << "overlong form";
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx") << "lone surrogate";
}

}  // namespace
}  // namespace pagefold
