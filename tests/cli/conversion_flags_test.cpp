/*
 * Checks ParseConversionFlags. Each on/off switch, placed between two positional paths, must set
 * its one ConversionOptions member, leave the other listed switches at their defaults, and keep
 * both paths in order as positional. The two newer codec switches must be off by default and named
 * in kConversionFlagsUsage.
 */
#include "cli/conversion_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagefold::cli {
namespace {

// A pointer to a bool member lets one test body check any switch.
struct SwitchCase {
  const char* flag;
  bool ConversionOptions::*field;
  bool expected;
};

class SwitchFlagTest : public ::testing::TestWithParam<SwitchCase> {};

// Each switch changes its own option and no other.
TEST_P(SwitchFlagTest, SetsItsOptionAlone) {
  const SwitchCase& row = GetParam();
  std::string error;
  const auto parsed = ParseConversionFlags({"a.tif", row.flag, "a.pdf"}, false, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->options.*row.field, row.expected);
  EXPECT_EQ(parsed->positional, (std::vector<std::string>{"a.tif", "a.pdf"}));
  // Resetting the tested member to its default lets the remaining members be compared with the
  // defaults all at once.
  ConversionOptions others = parsed->options;
  others.*row.field = ConversionOptions().*row.field;
  const ConversionOptions defaults;
  // All seven switches; a switch that also changed another member would fail here.
  for (bool ConversionOptions::*field :
       {&ConversionOptions::BwAsJbig2, &ConversionOptions::Jbig2Lossless,
        &ConversionOptions::BwAsColour, &ConversionOptions::ColourAsJpeg2000,
        &ConversionOptions::Mrc, &ConversionOptions::TwoLayerPdf, &ConversionOptions::RedText}) {
    EXPECT_EQ(others.*field, defaults.*field) << row.flag;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ConversionFlags, SwitchFlagTest,
    ::testing::Values(SwitchCase{"--no-bw-jbig2", &ConversionOptions::BwAsJbig2, false},
                      SwitchCase{"--jbig2-lossless", &ConversionOptions::Jbig2Lossless, true},
                      SwitchCase{"--bw-as-colour", &ConversionOptions::BwAsColour, true},
                      SwitchCase{"--no-colour-jpeg2000", &ConversionOptions::ColourAsJpeg2000,
                                 false},
                      SwitchCase{"--mrc", &ConversionOptions::Mrc, true},
                      SwitchCase{"--two-layer", &ConversionOptions::TwoLayerPdf, true},
                      SwitchCase{"--red-text", &ConversionOptions::RedText, true}));

TEST(ConversionFlags, NewCodecsAreOffUnlessAskedFor) {
  std::string error;
  const auto parsed = ParseConversionFlags({"a.tif", "a.pdf"}, false, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_FALSE(parsed->options.Jbig2Lossless);
  EXPECT_FALSE(parsed->options.Mrc);
  EXPECT_NE(std::string(kConversionFlagsUsage).find("--jbig2-lossless"), std::string::npos);
  EXPECT_NE(std::string(kConversionFlagsUsage).find("--mrc"), std::string::npos);
}

}  // namespace
}  // namespace pagefold::cli
