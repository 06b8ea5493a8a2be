/*
 * Checks MatchesPatterns against a table of file names and pattern texts, and checks how
 * SplitPatterns breaks a text into items. Items may be separated by ASCII or full-width commas and
 * semicolons or by blanks, and matching ignores case. Per the table, * matches only names without
 * a dot, while *.* matches every name. Of the tested forms, only star-dot-extension items matched;
 * prefixes and ? did not, and only the last extension counts. An empty text matches nothing.
 */
#include "batch/patterns.h"

#include <gtest/gtest.h>

namespace pagefold {
namespace {

struct PatternCase {
  const char* name;      // file name
  const char* patterns;  // the patterns text
  bool matches;
};

// Gives GoogleTest a readable label for a failing case instead of raw bytes.
void PrintTo(const PatternCase& c, std::ostream* out) {
  *out << c.name << " ~ " << c.patterns;
}

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, Match) {
  EXPECT_EQ(MatchesPatterns(GetParam().name, GetParam().patterns), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Patterns,
    ::testing::Values(
        PatternCase{"a.JPG", "*.jpg,*.tif", true}, PatternCase{"b.tif", "*.jpg,*.tif", true},
        PatternCase{"c.tiff", "*.jpg,*.tif", false}, PatternCase{"d.jpeg", "*.jpg,*.tif", false},
        PatternCase{"b.tif", "*.jpg；*.tif", true},  // full-width semicolon
        PatternCase{"b.tif", "*.jpg，*.tif", true},  // full-width comma
        PatternCase{"b.tif", "*.jpg;*.tif", true}, PatternCase{"b.tif", "*.jpg *.tif", true},
        PatternCase{"b.tif", " *.JPG\t*.TIF ", true}, PatternCase{"noext", "*", true},
        PatternCase{"a.jpg", "*", false}, PatternCase{"noext", "*.*", true},
        PatternCase{"a.jpg", "*.*", true}, PatternCase{"scan1.tif", "scan*.tif", false},
        PatternCase{"a.jpg", "?.jpg", false}, PatternCase{"archive.tar.gz", "*.gz", true},
        PatternCase{"archive.tar.gz", "*.tar.gz", false}, PatternCase{"a.jpg", "\"*.jpg\"", true},
        PatternCase{"/x/y/扫描.Tif", "*.tif", true}, PatternCase{"a.jpg", "", false}));

// Items are lowercased, quotes are removed, and the blank inside a quoted item is kept.
TEST(SplitPatterns, KeepsQuotedItemsWhole) {
  EXPECT_EQ(SplitPatterns("*.JPG, \"a b\";*.tif"),
            (std::vector<std::string>{"*.jpg", "a b", "*.tif"}));
}

}  // namespace
}  // namespace pagefold
