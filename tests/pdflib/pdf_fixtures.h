#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fixtures for the PDF library tests, made in code, and the readers' answers parsed.
namespace pagefold::testing {

// A black-and-white picture, one byte per pixel, 1 = black.
struct Bilevel {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> black;

  bool At(std::uint32_t x, std::uint32_t y) const {
    return black[static_cast<std::size_t>(y) * width + x] != 0;
  }
};

// Blocks, diagonal lines and a border, so that flipped, shifted or misplaced rows show.
Bilevel PatternBitmap(std::uint32_t width, std::uint32_t height);

struct G4Layout {
  std::uint32_t rowsPerStrip = 0;  // 0: one strip
  bool minIsBlack = false;         // photometric interpretation 1 instead of 0
  bool lsbFirst = false;           // FillOrder 2
};
void WriteG4Tiff(const std::string& path, const Bilevel& bitmap, const G4Layout& layout);
// 1-bit min-is-white with LZW compression.
void WriteLzwTiff(const std::string& path, const Bilevel& bitmap);

// The 10-byte data of a small custom Huffman table segment (T.88 7.4.13), used as a global
// segment that readers parse without it changing the page.
std::string Jbig2CodeTableData();
// A standalone sequential JBIG2 file: [code table segment of page association 0], page
// information, one immediate lossless generic region coded with MMR, end of page, end of file.
void WriteJbig2File(const std::string& path, const Bilevel& bitmap, bool withGlobalSegment);
// The same with one page per bitmap, pages numbered from 1, sharing the code table segment.
void WriteJbig2File(const std::string& path, const std::vector<Bilevel>& pages,
                    bool withGlobalSegment);

// Raw samples written as PGM (channels 1) or PPM (channels 3).
void WritePnm(const std::string& path, std::uint32_t width, std::uint32_t height, int channels,
              const std::vector<std::uint8_t>& samples);
// A smooth colour picture, 3 bytes per pixel.
std::vector<std::uint8_t> ColourPattern(std::uint32_t width, std::uint32_t height);

// A rendered page read back: PGM (P5) or PPM (P6) as written by pdftoppm and mutool.
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 1;
  std::vector<std::uint8_t> samples;
};
Raster ReadPnm(const std::string& path);

// One row of `pdfimages -list`.
struct ListedImage {
  int page = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string colour;
  int components = 0;
  int bitsPerComponent = 0;
  std::string encoding;
  int object = 0;  // number of the image XObject
};
std::vector<ListedImage> ListImages(const std::string& pdfPath);

// The output of a reader program that must succeed (the test fails otherwise).
std::string RunReader(const std::vector<std::string>& argv);

}  // namespace pagefold::testing
