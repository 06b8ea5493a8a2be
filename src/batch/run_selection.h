#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagefold {

// Part K of N of a folder run, so that N machines given the same tree convert each image once.
struct Shard {
  int index = 1;  // K, from 1
  int count = 1;  // N
};

// Which of the listed images a run converts; by default all of them.
struct RunSelection {
  // Leaves out images that an earlier run recorded as passed and whose PDF is still complete and
  // newer than the image (ConvertedBefore).
  bool resume = false;
  std::optional<Shard> shard;
};

// "K/N" with 1 <= K <= N, both plain decimal numbers; nothing otherwise.
std::optional<Shard> ParseShard(std::string_view text);

// The part, from 0, that an image at `relativePath` below the input folder falls into among
// `count`: FNV-1a over the bytes of its PDF's path below the output folder without ".pdf", ASCII
// letters in lower case. Every machine splits the same tree the same way whatever it lists, and
// images that may write one PDF (p0.tif, p0.jpg, P0.TIF) fall into one part: the run that
// converts them all sees the clash, where runs on two machines would each write the PDF.
int ShardOf(std::string_view relativePath, int count);

// The images of `shard` among those listed under `root`, in their listed order.
std::vector<std::string> ImagesOfShard(const std::vector<std::string>& images,
                                       const std::string& root, const Shard& shard);

class RecordedPasses;

// True when an earlier run recorded `pdfPath` as passed, as it is now (RecordedPasses::Passed),
// and it is a complete PDF modified strictly later than `image`: that run finished it from the
// image as it is now. A PDF left by an image that was not passed or that failed is not counted.
bool ConvertedBefore(const std::string& image, const std::string& pdfPath,
                     const RecordedPasses& recorded);

}  // namespace pagefold
