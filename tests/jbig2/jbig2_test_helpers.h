#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "support/test_support.h"

// Helpers shared by the encoder's tests: decoding our output with jbig2dec, PBM files both ways,
// and pages made in code.
namespace pagefold::jbig2::testing {

using pagefold::testing::ReadFileBytes;
using pagefold::testing::RunCommand;
using pagefold::testing::WriteFileBytes;

inline std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Raw PBM (P4): rows padded to bytes, set bit = black - the same layout as BilevelBitmap.
inline std::string ToPbm(const BilevelBitmap& bitmap) {
  std::string out =
      "P4\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n";
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    const auto row = bitmap.Row(y);
    out.append(row.begin(), row.begin() + (bitmap.Width() + 7) / 8);
  }
  return out;
}

inline std::optional<BilevelBitmap> FromPbm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  std::int32_t width = 0;
  std::int32_t height = 0;
  in >> magic >> std::ws;
  // Ghostscript writes a comment line after the magic number.
  while (in.peek() == '#') {
    std::string comment;
    std::getline(in, comment);
  }
  in >> width >> height;
  in.get();
  if (magic != "P4" || !in || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  BilevelBitmap bitmap(width, height);
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  for (std::int32_t y = 0; y < height; ++y) {
    in.read(reinterpret_cast<char*>(bitmap.Row(y).data()), static_cast<std::streamsize>(rowBytes));
  }
  if (!in) {
    return std::nullopt;
  }
  return bitmap;
}

// Bits past the width are not part of the image; clear them before comparing rows.
inline bool SamePixels(const BilevelBitmap& a, const BilevelBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    return false;
  }
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      if (a.IsBlack(x, y) != b.IsBlack(x, y)) {
        return false;
      }
    }
  }
  return true;
}

struct Decoded {
  pagefold::testing::CommandResult run;
  std::optional<BilevelBitmap> page;
};

// jbig2dec's reading of a JBIG2 file; `run.output` holds its warnings, if any.
inline Decoded DecodeWithJbig2dec(const pagefold::testing::ScopedTempDir& dir,
                                  const std::vector<std::uint8_t>& file) {
  const std::string input = dir.File("page.jb2");
  const std::string output = dir.File("page.pbm");
  std::filesystem::remove(output);
  WriteFileBytes(input, AsString(file));
  Decoded decoded;
  decoded.run = RunCommand({"jbig2dec", "-t", "pbm", "-o", output, input});
  if (std::filesystem::exists(output)) {
    decoded.page = FromPbm(ReadFileBytes(output));
  }
  return decoded;
}

// The `jbig2` program built beside the test programs.
inline std::string EncoderProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "jbig2").string();
}

}  // namespace pagefold::jbig2::testing
