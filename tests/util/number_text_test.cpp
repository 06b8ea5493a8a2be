/*
 * Tests FormatGeneral: the shortest text of a double with at most fifteen significant digits, and
 * a full stop as decimal separator whatever the C locale.
 */
#include "util/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace pagefold {
namespace {

TEST(FormatGeneral, ShortestFormWithFifteenDigits) {
  EXPECT_EQ(FormatGeneral(1700.0 / 200 * 25.4), "215.9");
  // 2480 / 300 × 25.4 = 209.97333…, which cut to fifteen significant digits ends in 333.
  EXPECT_EQ(FormatGeneral(2480.0 / 300 * 25.4), "209.973333333333");
  EXPECT_EQ(FormatGeneral(3508.0 / 300 * 25.4), "297.010666666667");
  EXPECT_EQ(FormatGeneral(0.4 + 0.5 * 1 / 1000), "0.4005");
  EXPECT_EQ(FormatGeneral(0.4), "0.4");
  EXPECT_EQ(FormatGeneral(100.0), "100");
}

TEST(FormatGeneral, KeepsTheFullStopInAnyLocale) {
  // The previous locale is saved and put back before the check, so later tests do not run under
  // de_DE.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  }
  const std::string text = FormatGeneral(215.9);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(text, "215.9");
}

}  // namespace
}  // namespace pagefold
