#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "jbig2/byte_writer.h"
#include "jbig2/generic_region_segment.h"
#include "jbig2/segments.h"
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

// Every page of a file of PBM images one after another, as jbig2dec writes a file of pages.
inline std::vector<BilevelBitmap> PagesFromPbm(const std::string& bytes) {
  std::vector<BilevelBitmap> pages;
  std::istringstream in(bytes);
  while (in.peek() == 'P') {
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
      break;
    }
    BilevelBitmap bitmap(width, height);
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (std::int32_t y = 0; y < height; ++y) {
      in.read(reinterpret_cast<char*>(bitmap.Row(y).data()),
              static_cast<std::streamsize>(rowBytes));
    }
    if (!in) {
      break;
    }
    pages.push_back(std::move(bitmap));
  }
  return pages;
}

inline std::optional<BilevelBitmap> FromPbm(const std::string& bytes) {
  std::vector<BilevelBitmap> pages = PagesFromPbm(bytes);
  if (pages.empty()) {
    return std::nullopt;
  }
  return std::move(pages.front());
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
  std::vector<BilevelBitmap> pages;  // all pages of the file, `page` the first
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
    decoded.pages = PagesFromPbm(ReadFileBytes(output));
    if (!decoded.pages.empty()) {
      decoded.page = decoded.pages.front();
    }
  }
  return decoded;
}

// A solid black rectangle.
inline BilevelBitmap Block(std::int32_t width, std::int32_t height) {
  BilevelBitmap bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      bitmap.SetBlack(x, y, true);
    }
  }
  return bitmap;
}

// A few distinct shapes (blocks, rings, bars of several sizes), each copied many times at random
// places, plus one bar too long for a symbol; identical copies make one class each, so the page
// must come back exactly. Scattered positions exercise every range of the integer coder; other
// seeds scatter the shapes differently.
inline BilevelBitmap ScatteredShapesPage(std::int32_t width, std::int32_t height,
                                         unsigned seed = 42) {
  BilevelBitmap page(width, height);
  auto fill = [&](std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, int hole) {
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const bool inHole = x >= hole && y >= hole && x < w - hole && y < h - hole && hole > 0;
        page.SetBlack(x0 + x, y0 + y, !inHole);
      }
    }
  };
  struct Shape {
    std::int32_t w, h;
    int hole;
  };
  const std::vector<Shape> shapes = {{1, 1, 0},   {3, 3, 0},  {12, 20, 3}, {20, 12, 4},
                                     {25, 30, 0}, {8, 40, 0}, {40, 8, 2},  {16, 16, 5}};
  std::mt19937 random(seed);
  const std::int32_t cell = 48;
  for (std::int32_t cy = 0; cy + cell <= height; cy += cell) {
    for (std::int32_t cx = 0; cx + cell <= width; cx += cell) {
      if (random() % 3 == 0) {
        continue;
      }
      const Shape& shape = shapes[random() % shapes.size()];
      fill(cx + static_cast<std::int32_t>(random() % (cell - shape.w)),
           cy + static_cast<std::int32_t>(random() % (cell - shape.h)), shape.w, shape.h,
           shape.hole);
    }
  }
  fill(5, height - 3, width - 10, 2, 0);
  return page;
}

// The `jbig2` program built beside the test programs.
inline std::string EncoderProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "jbig2").string();
}

// `page` as one lossless generic region coded with `coding` (a set of adaptive pixels or a whole
// GenericCoding), framed as a whole file.
template <typename Coding>
std::vector<std::uint8_t> GenericRegionFile(const BilevelBitmap& page, const Coding& coding) {
  ByteWriter out;
  WriteFileHeader(out, 1);
  const auto width = static_cast<std::uint32_t>(page.Width());
  const auto height = static_cast<std::uint32_t>(page.Height());
  WriteSegment(
      out,
      {0, SegmentType::PageInformation, {}, 1, false, PageInformationData({width, height, true})});
  WriteSegment(out, {1,
                     SegmentType::ImmediateLosslessGenericRegion,
                     {},
                     1,
                     false,
                     GenericRegionData(page, 0, 0, coding)});
  WriteSegment(out, {2, SegmentType::EndOfPage, {}, 1, false, {}});
  WriteSegment(out, {3, SegmentType::EndOfFile, {}, 0, false, {}});
  return out.Take();
}

}  // namespace pagefold::jbig2::testing
