#pragma once

// Checks shared by the tests of the library-backed readers (TIFF, JPEG, PNG, GIF, JPEG 2000):
// the corpus manifest, a known bilevel pattern, and ImageMagick as the reference decoder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "image/bitmap.h"
#include "image/convert.h"
#include "support/test_support.h"

namespace pagefold::testing {

// One row of the corpus manifest (tab-separated, described in the corpus's SOURCES.md).
struct CorpusFile {
  std::string path;     // relative to the corpus folder
  std::string content;  // format found from the magic bytes
  std::string size;     // "WxH" as the reference decoder saw it, empty when it could not
  std::string frames;
  std::string intent;  // valid, edge, corrupt, unsupported
};

// Manifest rows whose content is one of `contents`, or whose extension is one of
// `extensions` (files with damaged signatures have content "unknown").
inline std::vector<CorpusFile> CorpusFilesOf(std::initializer_list<std::string_view> contents,
                                             std::initializer_list<std::string_view> extensions) {
  std::vector<CorpusFile> files;
  std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) {
      columns.push_back(field);
    }
    if (columns.size() < 12) {
      continue;
    }
    const CorpusFile file{columns[0], columns[2], columns[4], columns[6], columns[11]};
    bool wanted = false;
    for (std::string_view content : contents) {
      wanted = wanted || file.content == content;
    }
    for (std::string_view extension : extensions) {
      wanted = wanted || file.path.ends_with(extension);
    }
    if (wanted) {
      files.push_back(file);
    }
  }
  return files;
}

// A test name made of a path: letters and digits kept, everything else '_'.
inline std::string TestNameOfPath(std::string_view path) {
  std::string name;
  for (char c : path) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

inline std::string CorpusTestName(const ::testing::TestParamInfo<CorpusFile>& info) {
  return TestNameOfPath(info.param.path);
}

// A pattern with single pixels, runs across byte boundaries and a diagonal, so that a reader
// that shifts, inverts or pads wrongly shows up.
inline bool PatternBlack(int x, int y) {
  return (x * 7 + y * 3) % 11 < 4 || x == y;
}

// The pattern as a binary PBM (P4): 1 is black, rows padded to whole bytes.
inline std::string PatternPbm(int width, int height) {
  std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  for (int y = 0; y < height; ++y) {
    for (int byte = 0; byte < (width + 7) / 8; ++byte) {
      unsigned bits = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = byte * 8 + bit;
        bits = (bits << 1) | (x < width && PatternBlack(x, y) ? 1u : 0u);
      }
      pbm += static_cast<char>(bits);
    }
  }
  return pbm;
}

// Every pixel of a bilevel bitmap against the pattern.
inline void ExpectPattern(const Bitmap& bitmap, int width, int height) {
  ASSERT_TRUE(std::holds_alternative<BilevelBitmap>(bitmap));
  const auto& bilevel = std::get<BilevelBitmap>(bitmap);
  ASSERT_EQ(bilevel.Width(), width);
  ASSERT_EQ(bilevel.Height(), height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      wrong += bilevel.IsBlack(x, y) != PatternBlack(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// ImageMagick's decoding of image `index`, alpha drawn over white, as 8-bit RGB bytes.
// `afterRead` are switches applied to the image as read, before it is flattened.
inline std::string MagickRgb(const std::string& path, int index,
                             const std::vector<std::string>& afterRead = {}) {
  ScopedTempDir dir;
  const std::string out = dir.File("reference.rgb");
  std::vector<std::string> argv{"convert", path + "[" + std::to_string(index) + "]"};
  argv.insert(argv.end(), afterRead.begin(), afterRead.end());
  argv.insert(argv.end(), {"-background", "white", "-alpha", "remove", "-alpha", "off",
                           "-colorspace", "sRGB", "-depth", "8", "rgb:" + out});
  const CommandResult result = RunCommand(argv);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.exitCode == 0 ? ReadFileBytes(out) : std::string();
}

// Peak signal-to-noise ratio of two 8-bit sample sequences of equal length; infinite when equal.
inline double Psnr(std::string_view a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size() || a.empty()) {
    return 0;
  }
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int difference = static_cast<std::uint8_t>(a[i]) - int{b[i]};
    squares += static_cast<double>(difference * difference);
  }
  if (squares == 0) {
    return INFINITY;
  }
  return 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(a.size())));
}

// How close our decoding of image `index` comes to ImageMagick's, in dB.
inline double PsnrAgainstMagick(const std::string& path, int index, const Bitmap& decoded,
                                const std::vector<std::string>& afterRead = {}) {
  const RgbBitmap rgb = ToRgb(decoded);
  return Psnr(MagickRgb(path, index, afterRead), rgb.Pixels());
}

// For a bilevel decoding: the pixels whose colour differs from ImageMagick's decoding put
// through the same grey-level threshold (a palette entry is black below level 128).
inline int BilevelMismatchesAgainstMagick(const std::string& path, int index,
                                          const BilevelBitmap& decoded,
                                          const std::vector<std::string>& afterRead = {}) {
  const std::string reference = MagickRgb(path, index, afterRead);
  if (reference.size() != static_cast<std::size_t>(decoded.Width()) * decoded.Height() * 3) {
    return -1;
  }
  int mismatches = 0;
  for (int y = 0; y < decoded.Height(); ++y) {
    for (int x = 0; x < decoded.Width(); ++x) {
      const auto* rgb = reinterpret_cast<const std::uint8_t*>(reference.data()) +
                        3 * (static_cast<std::size_t>(y) * decoded.Width() + x);
      mismatches += (GreyLevel(rgb[0], rgb[1], rgb[2]) < 128) != decoded.IsBlack(x, y) ? 1 : 0;
    }
  }
  return mismatches;
}

}  // namespace pagefold::testing
