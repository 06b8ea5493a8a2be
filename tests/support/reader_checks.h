#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/bitmap.h"
#include "image/image_info.h"

// Reading fixture bytes and corpus folders through the readers' two entry points, with the
// checks that every reader must pass on files it meets in the wild.
namespace pagefold::testing {

// What the two entry points made of one image of a file.
struct ReadOutcome {
  std::optional<ImageInfo> info;
  std::optional<DecodedImage> image;
};

// Image `index` of `bytes` saved as `fileName` in a temporary folder; the name's extension
// takes part in recognising most formats.
ReadOutcome ReadImageBytes(const std::string& bytes, const std::string& fileName, int index = 0);

// A damaged or hostile file that a reader must refuse without harm.
struct RefusalCase {
  const char* name;
  std::string bytes;  // the whole file
  bool infoReadable;  // the fault lies past what a parameter read looks at
};

// One file of a corpus sweep and what reading it gave.
struct SweptFile {
  std::string folder;  // as given to the sweep
  std::string path;
  bool infoRead = false;
  bool imageRead = false;
};

// Reads every file of `folders` (below the corpus folder) whose name ends in one of
// `extensions`, or every file when none are given, as parameters and as pixels. A file that
// reads both ways must decode to the size its parameters give; a failure names the file.
std::vector<SweptFile> SweepCorpusFolders(std::initializer_list<std::string_view> folders,
                                          std::initializer_list<std::string_view> extensions = {});

// The files of a sweep that read both ways.
int ReadBothWays(const std::vector<SweptFile>& files);

}  // namespace pagefold::testing
