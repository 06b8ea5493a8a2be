/*
 * Tests the path and text helpers of util/path_text.h. A table of paths is each split into folder,
 * name with and without extension, and extension. Single cases cover replacing, searching and
 * trimming text.
 */
#include "util/path_text.h"

#include <gtest/gtest.h>

namespace pagefold {
namespace {

struct PathCase {
  const char* path;
  const char* folder;          // FolderOfPath
  const char* nameWithExt;     // FileNameOf(path, true)
  const char* nameWithoutExt;  // FileNameOf(path, false)
  const char* ext;             // FileExtOf
};

// GoogleTest prints a failing parameter through PrintTo, so a failure names the path instead of
// dumping the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.path;
}

class PathSplitting : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathSplitting, SplitsFolderNameAndExtension) {
  const PathCase& c = GetParam();
  EXPECT_EQ(FolderOfPath(c.path), c.folder);
  EXPECT_EQ(FileNameOf(c.path, true), c.nameWithExt);
  EXPECT_EQ(FileNameOf(c.path, false), c.nameWithoutExt);
  EXPECT_EQ(FileExtOf(c.path), c.ext);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathSplitting,
    ::testing::Values(PathCase{"/x/scan.01.tif", "/x/", "scan.01.tif", "scan.01", ".tif"},
                      PathCase{"/x/README", "/x/", "README", "README", ""},
                      PathCase{"/x/.hidden", "/x/", ".hidden", "", ".hidden"},
                      PathCase{"/x/Photo.JPG", "/x/", "Photo.JPG", "Photo", ".jpg"},
                      PathCase{"b.txt", "", "b.txt", "b", ".txt"},
                      PathCase{"/a.b/noext", "/a.b/", "noext", "noext", ""},
                      PathCase{"/数据/扫描 件.TIFF", "/数据/", "扫描 件.TIFF", "扫描 件", ".tiff"},
                      PathCase{"/x/ trailing.png ", "/x/", " trailing.png ", " trailing", ".png"},
                      PathCase{"/x/blank .tif", "/x/", "blank .tif", "blank ", ".tif"}));

TEST(ReplaceText, ScansLeftToRightWithoutRescanning) {
  // Replacing "a" with "aa" does not loop forever, because scanning resumes after each inserted
  // text.
  EXPECT_EQ(ReplaceText("aaa", "a", "aa", false), "aaaaaa");
  EXPECT_EQ(ReplaceText("abAB", "ab", "x", true), "xx");
  EXPECT_EQ(ReplaceText("abAB", "ab", "x", false), "xAB");
  EXPECT_EQ(ReplaceText("a/b/c", "/", "\\", true), "a\\b\\c");
}

TEST(LastPosText, FindsLastOccurrenceIgnoringCase) {
  // Positions count from 1 and 0 means not found, so "." in "a.b.c" is at 4; with a third argument
  // of 3, only the b at 2 is found in "abab".
  EXPECT_EQ(LastPosText(".", "a.b.c"), 4u);
  EXPECT_EQ(LastPosText("B", "abab"), 4u);
  EXPECT_EQ(LastPosText("b", "abab", 3), 2u);
  EXPECT_EQ(LastPosText("x", "abab"), 0u);
}

TEST(Trim, RemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace pagefold
