// Every sample of the corpus in a format read through a codec library either reads or fails
// cleanly; the valid ones read as the reference decoder saw them.
#include <gtest/gtest.h>

#include <string>

#include "image/image_reader.h"
#include "support/corpus_manifest.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusFile;
using testing::CorpusFilesOf;

class ManifestCorpus : public ::testing::TestWithParam<CorpusFile> {};
// Without the corpus every list below is empty.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ManifestCorpus);

// Reads the file as the converter does: its parameters, its first image and, when it holds
// several, its last one. A valid file must read with the size and image count that the
// reference decoder saw, and decode to that size.
TEST_P(ManifestCorpus, ReadsOrFailsCleanly) {
  const CorpusFile& file = GetParam();
  const std::string path = testing::CorpusPath(file.path);
  const auto info = ReadImageInfo(path, 0);
  const auto image = DecodeImage(path, 0);
  if (info && info->ImageCount > 1) {
    DecodeImage(path, info->ImageCount - 1);
  }
  if (file.intent != "valid") {
    return;
  }
  ASSERT_TRUE(info);
  ASSERT_TRUE(image);
  EXPECT_EQ(std::to_string(info->Width) + "x" + std::to_string(info->Height), file.size);
  EXPECT_EQ(std::to_string(info->ImageCount), file.frames);
  EXPECT_EQ(WidthOf(image->bitmap), info->Width);
  EXPECT_EQ(HeightOf(image->bitmap), info->Height);
}

// The files of each format: by the content found from their magic bytes, or by extension for
// those whose signature is damaged.
INSTANTIATE_TEST_SUITE_P(Tiff, ManifestCorpus,
                         ::testing::ValuesIn(CorpusFilesOf({"TIFF"}, {".tif", ".tiff"})),
                         testing::ParamPathName());
INSTANTIATE_TEST_SUITE_P(Jpeg, ManifestCorpus,
                         ::testing::ValuesIn(CorpusFilesOf({"JPEG"}, {".jpg", ".jpeg"})),
                         testing::ParamPathName());
INSTANTIATE_TEST_SUITE_P(Png, ManifestCorpus, ::testing::ValuesIn(CorpusFilesOf({"PNG"}, {".png"})),
                         testing::ParamPathName());
INSTANTIATE_TEST_SUITE_P(Gif, ManifestCorpus, ::testing::ValuesIn(CorpusFilesOf({"GIF"}, {".gif"})),
                         testing::ParamPathName());
INSTANTIATE_TEST_SUITE_P(Jp2, ManifestCorpus,
                         ::testing::ValuesIn(CorpusFilesOf({"JP2", "J2K"},
                                                           {".jp2", ".j2k", ".jpc"})),
                         testing::ParamPathName());

}  // namespace
}  // namespace pagefold
