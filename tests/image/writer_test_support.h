#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "support/test_support.h"

// Fixtures and checks shared by the writer tests: small bitmaps made in code, their expected
// 8-bit samples, and decoding of written files by readers we did not write.
namespace pagefold::testing {

// A pattern with isolated pixels, runs and a width that is not a multiple of 8 or 32.
inline BilevelBitmap PatternBilevel(std::int32_t width = 37, std::int32_t height = 11) {
  BilevelBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      bitmap.SetBlack(x, y, (x * 7 + y * 3) % 5 == 0 || x == 0 || y == height - 1);
    }
  }
  return bitmap;
}

// Smooth ramps: what continuous-tone codecs are made for.
inline GreyBitmap SmoothGrey(std::int32_t width = 96, std::int32_t height = 64) {
  GreyBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      bitmap.Row(y)[x] = static_cast<std::uint8_t>(40 + (x * 150) / width + (y * 50) / height);
    }
  }
  return bitmap;
}

inline RgbBitmap SmoothRgb(std::int32_t width = 96, std::int32_t height = 64) {
  RgbBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    auto row = bitmap.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>((x * 255) / width);
      row[3 * x + 1] = static_cast<std::uint8_t>((y * 255) / height);
      row[3 * x + 2] = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05 + y * 0.03));
    }
  }
  return bitmap;
}

// Interleaved 8-bit samples, a bilevel bitmap read as grey with black 0 and white 255.
inline std::vector<std::uint8_t> SamplesOf(const Bitmap& bitmap) {
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    std::vector<std::uint8_t> samples;
    for (std::int32_t y = 0; y < bilevel->Height(); ++y) {
      for (std::int32_t x = 0; x < bilevel->Width(); ++x) {
        samples.push_back(bilevel->IsBlack(x, y) ? 0 : 255);
      }
    }
    return samples;
  }
  if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    return {grey->Pixels().begin(), grey->Pixels().end()};
  }
  const auto& rgb = std::get<RgbBitmap>(bitmap);
  return {rgb.Pixels().begin(), rgb.Pixels().end()};
}

inline int ComponentsOf(const Bitmap& bitmap) {
  return std::holds_alternative<RgbBitmap>(bitmap) ? 3 : 1;
}

// A binary PNM (P5 grey or P6 colour, 8 bits) as djpeg and opj_decompress write it.
struct PnmImage {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<std::uint8_t> samples;
};

// The next header token of a PNM, skipping whitespace and "#" comment lines.
inline std::string PnmToken(std::istream& in) {
  std::string token;
  while (in >> token && token[0] == '#') {
    std::string restOfComment;
    std::getline(in, restOfComment);
  }
  return token;
}

inline PnmImage ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  PnmImage image;
  const std::string magic = PnmToken(in);
  image.width = std::atoi(PnmToken(in).c_str());
  image.height = std::atoi(PnmToken(in).c_str());
  const std::string maxValue = PnmToken(in);
  in.get();  // the single whitespace before the samples
  if (!in || (magic != "P5" && magic != "P6") || maxValue != "255") {
    throw std::runtime_error("not an 8-bit binary PNM: " + path);
  }
  image.components = magic == "P6" ? 3 : 1;
  image.samples.resize(static_cast<std::size_t>(image.width) * image.height * image.components);
  in.read(reinterpret_cast<char*>(image.samples.data()),
          static_cast<std::streamsize>(image.samples.size()));
  if (!in) {
    throw std::runtime_error("truncated PNM: " + path);
  }
  return image;
}

// ImageMagick's decoding of `source` (a file name, optionally with a page index "[n]") as raw
// 8-bit samples, `layout` "gray" or "rgb".
inline std::vector<std::uint8_t> DecodeWithImageMagick(const std::string& source,
                                                       const std::string& layout,
                                                       const std::string& scratch) {
  const CommandResult result =
      RunCommand({"convert", source, "-depth", "8", layout + ":" + scratch});
  if (result.exitCode != 0) {
    throw std::runtime_error("convert failed: " + result.output);
  }
  const std::string bytes = ReadFileBytes(scratch);
  return {bytes.begin(), bytes.end()};
}

// Peak signal-to-noise ratio in dB for 8-bit samples; infinity when they are equal.
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) {
    throw std::runtime_error("sample counts differ");
  }
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += difference * difference;
  }
  if (squares == 0) {
    return std::numeric_limits<double>::infinity();
  }
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

// The names in a folder, to show that a writer left nothing else behind.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace pagefold::testing
