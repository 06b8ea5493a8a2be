/*
 * Gets reference pixels from decoders we did not write and measures our decodings against them.
 * MagickSamples runs ImageMagick's convert into a raw sample file in a temporary folder and reads
 * it back. MagickRgb adds the switches that flatten alpha over white into sRGB.
 * ExpectMagickAgrees, PsnrAgainstMagick and BilevelMismatchesAgainstMagick compare that output
 * with RgbSamplesOf or with a bilevel threshold. ReadPnm parses the binary PNM files that other
 * decoders write, for comparisons against those.
 */
#include "support/reference_decoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "image/convert.h"
#include "support/bitmap_fixtures.h"
#include "support/test_support.h"

namespace pagefold::testing {
namespace {

// Both comparisons walk the two spans with one index, so a length mismatch is thrown here rather
// than read past the shorter span.
void RequireSameLength(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) {
    throw std::runtime_error("sample counts differ: " + std::to_string(a.size()) + " and " +
                             std::to_string(b.size()));
  }
}

// The largest difference between two 8-bit sample sequences of the same length.
int LargestDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  RequireSameLength(a, b);
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Promoting to int keeps the subtraction signed: 3 minus 250 gives -247, and abs makes it 247,
    // rather than wrapping around in 8 bits.
    largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  }
  return largest;
}

// The next header token of a PNM, skipping whitespace and "#" comment lines.
std::string PnmToken(std::istream& in) {
  std::string token;
  // A failed read leaves the loop before token[0] is looked at, so the end of input gives an empty
  // string; a token that starts with '#' drops the rest of its line.
  while (in >> token && token[0] == '#') {
    std::string restOfComment;
    std::getline(in, restOfComment);
  }
  return token;
}

}  // namespace

std::vector<std::uint8_t> MagickSamples(const std::string& source, const std::string& layout,
                                        const std::vector<std::string>& options) {
  const ScopedTempDir dir;
  const std::string out = dir.File("samples.raw");
  std::vector<std::string> argv{"convert", source};
  argv.insert(argv.end(), options.begin(), options.end());
  // The "rgb:" or "gray:" prefix on the output name makes convert write bare samples with no
  // header, and -depth 8 gives one byte per sample, so the file holds width × height × channels
  // bytes.
  argv.insert(argv.end(), {"-depth", "8", layout + ":" + out});
  RunOrThrow(argv);
  const std::string bytes = ReadFileBytes(out);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> MagickRgb(const std::string& path, int index,
                                    const std::vector<std::string>& afterRead) {
  std::vector<std::string> options = afterRead;
  // These go after the caller's switches, so they act on the image those switches produced;
  // flattening over white and then turning alpha off leaves three channels.
  options.insert(options.end(), {"-background", "white", "-alpha", "remove", "-alpha", "off",
                                 "-colorspace", "sRGB"});
  // The "[n]" suffix makes convert read only image n of a multi-image file, e.g. "scan.tif[2]".
  return MagickSamples(path + "[" + std::to_string(index) + "]", "rgb", options);
}

double Psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  RequireSameLength(a, b);
  if (a.empty()) {
    throw std::runtime_error("no samples to compare");
  }
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += difference * difference;
  }
  // Equal sequences would give a division by zero below, so they are reported as infinite.
  if (squares == 0) {
    return std::numeric_limits<double>::infinity();
  }
  // PSNR = 10·log10(255² / MSE), with MSE = squares / count folded into one quotient; 4 samples
  // with squares 100 give MSE 25 and 10·log10(65025 / 25) ≈ 34.2 dB.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

void ExpectMagickAgrees(const std::string& path, const Bitmap& decoded, int largestDifference,
                        const std::vector<std::string>& afterRead) {
  const std::vector<std::uint8_t> theirs = MagickRgb(path, 0, afterRead);
  const std::vector<std::uint8_t> ours = RgbSamplesOf(decoded);
  // ASSERT returns from this function before LargestDifference is reached, which would throw on
  // differing lengths.
  ASSERT_EQ(ours.size(), theirs.size()) << path;
  EXPECT_LE(LargestDifference(ours, theirs), largestDifference) << path;
}

double PsnrAgainstMagick(const std::string& path, int index, const Bitmap& decoded,
                         const std::vector<std::string>& afterRead) {
  return Psnr(MagickRgb(path, index, afterRead), RgbSamplesOf(decoded));
}

int BilevelMismatchesAgainstMagick(const std::string& path, int index, const BilevelBitmap& decoded,
                                   const std::vector<std::string>& afterRead) {
  const std::vector<std::uint8_t> reference = MagickRgb(path, index, afterRead);
  // The reference holds three samples per pixel, so a 10×4 bitmap needs 120 bytes; any other count
  // means the two sizes differ.
  if (reference.size() != static_cast<std::size_t>(decoded.Width()) * decoded.Height() * 3) {
    return -1;
  }
  int mismatches = 0;
  for (std::int32_t y = 0; y < decoded.Height(); ++y) {
    for (std::int32_t x = 0; x < decoded.Width(); ++x) {
      const std::uint8_t* rgb =
          reference.data() + 3 * (static_cast<std::size_t>(y) * decoded.Width() + x);
      // A pixel counts as a mismatch when the reference is black (grey level below 128) and our
      // bit is white, or the other way round.
      mismatches += (GreyLevel(rgb[0], rgb[1], rgb[2]) < 128) != decoded.IsBlack(x, y) ? 1 : 0;
    }
  }
  return mismatches;
}

PnmImage ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  PnmImage image;
  const std::string magic = PnmToken(in);
  image.width = std::atoi(PnmToken(in).c_str());
  image.height = std::atoi(PnmToken(in).c_str());
  const std::string maxValue = PnmToken(in);
  // Skipping this byte with get rather than with >> keeps a first sample whose value looks like
  // whitespace.
  in.get();  // the single whitespace before the samples
  // Only maxval 255 is accepted, because the samples are then read as one byte each.
  if (!in || (magic != "P5" && magic != "P6") || maxValue != "255") {
    throw std::runtime_error("not an 8-bit binary PNM: " + path);
  }
  image.components = magic == "P6" ? 3 : 1;
  image.samples.resize(static_cast<std::size_t>(image.width) * image.height * image.components);
  in.read(reinterpret_cast<char*>(image.samples.data()),
          static_cast<std::streamsize>(image.samples.size()));
  // A short read sets failbit, so a file with fewer than width × height × components sample bytes
  // throws.
  if (!in) {
    throw std::runtime_error("truncated PNM: " + path);
  }
  return image;
}

}  // namespace pagefold::testing
