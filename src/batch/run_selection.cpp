/*
 * Decides which listed images a folder run converts. ParseShard reads "K/N" through
 * PositiveNumber. ImagesOfShard keeps the images whose ShardOf value, hashed over the path below
 * root, equals K - 1. ConvertedBefore compares the stat results of image and PDF with the recorded
 * passes and the PDF's completeness for a resumed run.
 */
#include "batch/run_selection.h"

#include <sys/stat.h>

#include <charconv>
#include <tuple>

#include "batch/recorded_passes.h"
#include "pdf/pdf_completeness.h"
#include "util/path_text.h"

namespace pagefold {
namespace {

// Accepts only text made up wholly of a decimal number of at least 1: "3" gives 3, while "", "0",
// "3x", " 3" or a value too large for int give nothing.
std::optional<int> PositiveNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<Shard> ParseShard(std::string_view text) {
  // The first slash splits the text: "2/4" gives index 2 and count 4, while "2/4/8" fails because
  // "4/8" is not a number.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> index = PositiveNumber(text.substr(0, slash));
  const std::optional<int> count = PositiveNumber(text.substr(slash + 1));
  if (!index || !count || *index > *count) {
    return std::nullopt;
  }
  return Shard{*index, *count};
}

int ShardOf(std::string_view relativePath, int count) {
  constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037u;
  constexpr std::uint64_t kFnvPrime = 1099511628211u;
  const std::string pdfName =
      AsciiLower(FolderOfPath(relativePath) + FileNameOf(relativePath, false));
  std::uint64_t hash = kFnvOffsetBasis;
  for (const char c : pdfName) {
    hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
  }
  // count must be at least 1, which ParseShard ensures; the modulo keeps the result in 0..count-1,
  // which is why ImagesOfShard compares it with index - 1.
  return static_cast<int>(hash % static_cast<std::uint64_t>(count));
}

std::vector<std::string> ImagesOfShard(const std::vector<std::string>& images,
                                       const std::string& root, const Shard& shard) {
  std::vector<std::string> kept;
  for (const std::string& image : images) {
    // An image path that does not start with root is hashed whole.
    const std::string_view relative = std::string_view(image).starts_with(root)
                                          ? std::string_view(image).substr(root.size())
                                          : std::string_view(image);
    if (ShardOf(relative, shard.count) == shard.index - 1) {
      kept.push_back(image);
    }
  }
  return kept;
}

bool ConvertedBefore(const std::string& image, const std::string& pdfPath,
                     const RecordedPasses& recorded) {
  struct stat imageInfo {};
  struct stat pdfInfo {};
  if (stat(image.c_str(), &imageInfo) != 0 || stat(pdfPath.c_str(), &pdfInfo) != 0) {
    // When the image or the PDF cannot be stat'ed, nothing counts as converted before.
    return false;
  }
  // The PDF's current size and modification time go to Passed, so a PDF changed after the recorded
  // pass does not match. The tuple comparison orders by seconds, then nanoseconds, so equal times
  // fail. PdfIsComplete runs only when both earlier tests hold.
  return recorded.Passed(pdfPath, static_cast<std::uintmax_t>(pdfInfo.st_size), pdfInfo.st_mtim) &&
         std::tie(pdfInfo.st_mtim.tv_sec, pdfInfo.st_mtim.tv_nsec) >
             std::tie(imageInfo.st_mtim.tv_sec, imageInfo.st_mtim.tv_nsec) &&
         PdfIsComplete(pdfPath);
}

}  // namespace pagefold
