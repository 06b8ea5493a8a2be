/*
 * Runs the two reader entry points, ReadImageInfo and DecodeImage, on fixture bytes or on corpus
 * files, and tallies what they give. ReadImageBytes first saves the bytes in a temporary folder,
 * since both entry points take a path. SweepCorpusFolders records each file it reads as a
 * SweptFile, and ReadBothWays counts those whose two reads both succeeded.
 */
#include "support/reader_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "image/image_reader.h"
#include "support/test_support.h"

namespace pagefold::testing {

ReadOutcome ReadImageBytes(const std::string& bytes, const std::string& fileName, int index) {
  // The folder and the file written into it last until the return, after both reads have finished
  // with the path.
  const ScopedTempDir dir;
  const std::string path = dir.File(fileName);
  WriteFileBytes(path, bytes);
  return {ReadImageInfo(path, index), DecodeImage(path, index)};
}

std::vector<SweptFile> SweepCorpusFolders(std::initializer_list<std::string_view> folders,
                                          std::initializer_list<std::string_view> extensions) {
  std::vector<SweptFile> files;
  for (std::string_view folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir() / folder)) {
      const std::string path = entry.path().string();
      // An empty extension list keeps every file; otherwise a plain suffix match keeps it, so
      // ".tif" keeps "a.tif", with case compared as written.
      const bool wanted =
          extensions.size() == 0 || std::ranges::any_of(extensions, [&](std::string_view end) {
            return path.ends_with(end);
          });
      if (!wanted) {
        continue;
      }
      const auto info = ReadImageInfo(path, 0);
      const auto image = DecodeImage(path, 0);
      // The size check needs both reads to succeed; a file that fails either one is still
      // recorded, with that read's flag false.
      if (info && image) {
        EXPECT_EQ(WidthOf(image->bitmap), info->Width) << path;
        EXPECT_EQ(HeightOf(image->bitmap), info->Height) << path;
      }
      files.push_back({std::string(folder), path, info.has_value(), image.has_value()});
    }
  }
  return files;
}

int ReadBothWays(const std::vector<SweptFile>& files) {
  return static_cast<int>(std::ranges::count_if(
      files, [](const SweptFile& file) { return file.infoRead && file.imageRead; }));
}

}  // namespace pagefold::testing
