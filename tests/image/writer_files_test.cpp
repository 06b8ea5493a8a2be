// What every writer does with the file system, whatever its format: an existing file is replaced
// in one step, and a write that fails leaves nothing behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "support/bitmap_fixtures.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using ::testing::ElementsAre;
using testing::NamesIn;
using testing::PatternBilevel;
using testing::ScopedTempDir;
using testing::SmoothGrey;

struct WriterCase {
  const char* name;
  const char* fileName;                           // the file asked for
  std::function<void(const std::string&)> write;  // writes a small page to the path given
  std::size_t signatureAt;                        // where the format's signature lies
  std::string signature;
};

std::vector<WriterCase> Writers() {
  return {
      {"Bmp", "page.bmp",
       [](const std::string& path) {
         WriteBilevelBmp(path, PatternBilevel(), {300, 300});
       },
       0, "BM"},
      {"Tiff", "page.tif",
       [](const std::string& path) {
         WriteTiff(path, PatternBilevel(), {300, 300}, TiffCompression::CcittG4,
                   TiffWriteMode::NewFile);
       },
       0, std::string("II\x2A\0", 4)},
      {"Jpeg", "page.jpg",
       [](const std::string& path) {
         WriteJpeg(path, SmoothGrey(), {300, 300}, 75);
       },
       0, "\xFF\xD8"},
      {"Jp2", "page.jp2",
       [](const std::string& path) {
         WriteJp2(path, SmoothGrey(), {300, 300}, 0.1);
       },
       4, "jP  "},
  };
}

class WriterFiles : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterFiles, ReplacesAnExistingFileAndLeavesNothingElse) {
  const ScopedTempDir dir;
  const std::string path = dir.File(GetParam().fileName);
  testing::WriteFileBytes(path, "an older file");
  GetParam().write(path);
  EXPECT_EQ(
      testing::ReadFileBytes(path).substr(GetParam().signatureAt, GetParam().signature.size()),
      GetParam().signature);
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre(GetParam().fileName));
}

// A name that fits the file system's limit leaves no room for a temporary name built on it whole.
TEST_P(WriterFiles, WritesANameAtTheLengthLimit) {
  const ScopedTempDir dir;
  std::string name;
  while (name.size() + 3 + 4 <= 255) {
    name += "档";
  }
  name += std::string(GetParam().fileName).substr(4);  // "page" left out: the extension
  GetParam().write(dir.File(name));
  EXPECT_EQ(testing::ReadFileBytes(dir.File(name))
                .substr(GetParam().signatureAt, GetParam().signature.size()),
            GetParam().signature);
  EXPECT_THAT(NamesIn(dir.Path()), ElementsAre(name));
}

TEST_P(WriterFiles, FailsInAMissingFolder) {
  const ScopedTempDir dir;
  EXPECT_THROW(GetParam().write(dir.File(std::string("missing/") + GetParam().fileName)),
               ImageWriteError);
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterFiles, ::testing::ValuesIn(Writers()),
                         testing::ParamName());

}  // namespace
}  // namespace pagefold
