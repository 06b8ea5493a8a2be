/*
 * Checks the progress line text that ProgressLineText builds from images done, the total and the
 * elapsed time, including the cases with nothing done yet and with no time passed.
 */
#include "cli/terminal_views.h"

#include <gtest/gtest.h>

namespace pagefold::cli {
namespace {

struct ProgressLineCase {
  int done;
  int total;
  double seconds;
  const char* line;
};

class ProgressLineTest : public ::testing::TestWithParam<ProgressLineCase> {};

TEST_P(ProgressLineTest, ShowsImagesDoneAndTheRate) {
  const ProgressLineCase& c = GetParam();
  EXPECT_EQ(ProgressLineText(c.done, c.total, std::chrono::duration<double>(c.seconds)), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ProgressLineTest,
    ::testing::ValuesIn(std::vector<ProgressLineCase>{
        {0, 40, 3, "0 of 40 images done, --, elapsed 0:03, remaining --:--"},
        {10, 40, 4, "10 of 40 images done, 2.5 images/s, elapsed 0:04, remaining 0:12"},
        {3, 10, 90, "3 of 10 images done, 2.0 images/min, elapsed 1:30, remaining 3:30"},
        {1, 2, 0, "1 of 2 images done, --, elapsed 0:00, remaining --:--"},
    }));

}  // namespace
}  // namespace pagefold::cli
