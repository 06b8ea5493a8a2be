/*
 * Builds test inputs in code (bilevel and colour bitmaps, 1-bit TIFFs written through libtiff,
 * hand-assembled JBIG2 files and PGM/PPM files) and parses what external reader programs print.
 * WriteJbig2File gets its MMR region data from EncodeMmr, which writes a one-strip G4 TIFF through
 * WriteG4Tiff into a temporary directory and reads that strip back raw, so the JBIG2 files depend
 * on libtiff's CCITT coder. ReadPnm and ListImages turn renderer and pdfimages output into
 * structs, and RunReader marks the test failed on a nonzero exit but still returns the output.
 */
#include "pdflib/pdf_fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

namespace pagefold::testing {
namespace {

// TIFFClose runs whenever a UniqueTiff leaves scope, including when WriteBilevelTiff throws
// part-way through its rows.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using UniqueTiff = std::unique_ptr<TIFF, TiffCloser>;

// Packs rows of the bitmap for a 1-bit TIFF; min-is-white stores black as 1.
std::vector<std::uint8_t> PackRow(const Bilevel& bitmap, std::uint32_t y, bool blackIsOne) {
  // One bit per pixel, rounded up to whole bytes: width 10 gives 2 bytes, and the last 6 bits stay
  // 0 as padding.
  std::vector<std::uint8_t> row((bitmap.width + 7) / 8, 0);
  for (std::uint32_t x = 0; x < bitmap.width; ++x) {
    // A pixel sets its bit when its blackness equals blackIsOne, so with blackIsOne false the
    // white pixels get the 1 bits; the leftmost pixel of each byte takes the high bit, e.g. x=9
    // sets 0x40 in byte 1.
    if (bitmap.At(x, y) == blackIsOne) {
      row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return row;
}

void WriteBilevelTiff(const std::string& path, const Bilevel& bitmap, std::uint16_t compression,
                      const G4Layout& layout) {
  UniqueTiff tiff(TIFFOpen(path.c_str(), "w"));
  if (!tiff) {
    throw std::runtime_error("cannot create " + path);
  }
  TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, bitmap.width);
  TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, bitmap.height);
  TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, compression);
  // The caller passes !minIsBlack to PackRow, so black is stored as 1 for min-is-white and as 0
  // for min-is-black, and both layouts show the same picture.
  TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC,
               layout.minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff.get(), TIFFTAG_FILLORDER,
               layout.lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  // rowsPerStrip 0 puts the whole image in one strip, which EncodeMmr relies on when it reads
  // strip 0 as the entire picture.
  TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP,
               layout.rowsPerStrip == 0 ? bitmap.height : layout.rowsPerStrip);
  TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, 300.0);
  TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, 300.0);
  TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Rows go out in increasing order, one per call; a negative return throws, and the partly
  // written file is still closed by UniqueTiff.
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    std::vector<std::uint8_t> row = PackRow(bitmap, y, !layout.minIsBlack);
    if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0) {
      throw std::runtime_error("cannot write " + path);
    }
  }
}

// T.6 data of the whole bitmap: libtiff's G4 coder run on a one-strip TIFF, strip read raw.
std::string EncodeMmr(const Bilevel& bitmap) {
  // The temporary directory and its file last only for this call, so the strip is copied into a
  // string before returning.
  const ScopedTempDir dir;
  const std::string path = dir.File("mmr.tif");
  // The default layout gives one strip, min-is-white and MSB-first, so the raw strip is a single
  // G4 stream covering all rows.
  WriteG4Tiff(path, bitmap, {});
  UniqueTiff tiff(TIFFOpen(path.c_str(), "r"));
  const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(tiff.get(), 0));
  std::string data(static_cast<std::size_t>(size), '\0');
  // The byte count of strip 0 sizes the buffer, and the read must return exactly that many bytes.
  if (TIFFReadRawStrip(tiff.get(), 0, data.data(), size) != size) {
    throw std::runtime_error("cannot read back the G4 strip");
  }
  return data;
}

void PutU32(std::string& out, std::uint32_t value) {
  // Big-endian: 0x01020304 appends the bytes 01 02 03 04.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

// Segment header of T.88 7.2 with no referred-to segments and a 1-byte page association.
std::string SegmentHeader(std::uint32_t number, int type, std::uint8_t page,
                          std::uint32_t dataLength) {
  // The result is 11 bytes: a 4-byte number, a type byte, a zero byte, a page byte and a 4-byte
  // data length.
  std::string out;
  PutU32(out, number);
  out += static_cast<char>(type);
  out += '\0';
  out += static_cast<char>(page);
  PutU32(out, dataLength);
  return out;
}

}  // namespace

Bilevel PatternBitmap(std::uint32_t width, std::uint32_t height) {
  // Pixels start at 0 (white); the size is computed in size_t so width*height cannot overflow 32
  // bits.
  Bilevel bitmap{width, height,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The border is 3 pixels wide on every side; writing x + 3 >= width instead of x >= width -
      // 3 avoids unsigned underflow when width is below 3.
      const bool border = x < 3 || y < 3 || x + 3 >= width || y + 3 >= height;
      // Blocks are 16 by 12 pixels and appear in the upper half only: (0,0) gives 0 and is black,
      // while (20,5) gives 1+0=1 and is not.
      const bool block = (x / 16 + y / 12) % 3 == 0 && y < height / 2;
      // In the lower half, stripes where (x + 2y) mod 23 < 3: at y=50, x=15 gives 115 mod 23 = 0
      // (black) and x=0 gives 100 mod 23 = 8 (white).
      const bool diagonal = y >= height / 2 && (x + 2 * y) % 23 < 3;
      bitmap.black[static_cast<std::size_t>(y) * width + x] = border || block || diagonal;
    }
  }
  return bitmap;
}

void WriteG4Tiff(const std::string& path, const Bilevel& bitmap, const G4Layout& layout) {
  WriteBilevelTiff(path, bitmap, COMPRESSION_CCITTFAX4, layout);
}

void WriteLzwTiff(const std::string& path, const Bilevel& bitmap) {
  // Uses the default layout: one strip, min-is-white, MSB-first.
  WriteBilevelTiff(path, bitmap, COMPRESSION_LZW, {});
}

std::string Jbig2CodeTableData() {
  // Flags: no OOB, prefix lengths in 2 bits, range lengths in 1 bit; values 0..1 in one line.
  // The bits 01 1 10 10 are: line prefix length 1, range length 1, lower and upper range
  // prefix lengths 2, padded with a zero: a complete prefix code (1/2 + 1/4 + 1/4).
  std::string data;
  data += '\x02';
  // Low value 0 and high value 2 as big-endian words; with the flag byte and the line byte this
  // makes the 10 bytes.
  PutU32(data, 0);
  PutU32(data, 2);
  data += '\x74';
  return data;
}

void WriteJbig2File(const std::string& path, const std::vector<Bilevel>& pages,
                    bool withGlobalSegment) {
  // File header (T.88 D.4): identifier, sequential organisation, the page count.
  std::string file("\x97\x4A\x42\x32\x0D\x0A\x1A\x0A\x01", 9);
  // The page count follows the 9 fixed header bytes as a 4-byte big-endian number.
  PutU32(file, static_cast<std::uint32_t>(pages.size()));
  // Segment numbers run from 0 in writing order across global and page segments: with the table
  // and two pages, the table is 0, the first page uses 1 to 4, the second 5 to 8 and the end of
  // file is 9.
  std::uint32_t number = 0;
  if (withGlobalSegment) {
    const std::string table = Jbig2CodeTableData();
    file += SegmentHeader(number++, 53, 0, static_cast<std::uint32_t>(table.size())) + table;
  }
  // Pages are numbered from 1 because page association 0 is what the table and end-of-file
  // segments use.
  for (std::uint32_t pageNumber = 1; pageNumber <= pages.size(); ++pageNumber) {
    const Bilevel& bitmap = pages[pageNumber - 1];
    // Page information (7.4.8): size, unknown resolution, lossless, no striping.
    std::string page;
    PutU32(page, bitmap.width);
    PutU32(page, bitmap.height);
    PutU32(page, 0);
    PutU32(page, 0);
    page += '\x01';
    page += std::string(2, '\0');
    file += SegmentHeader(number++, 48, pageNumber, static_cast<std::uint32_t>(page.size())) + page;
    // Immediate lossless generic region (7.4.6): region at 0,0 with OR, MMR coded.
    std::string region;
    PutU32(region, bitmap.width);
    PutU32(region, bitmap.height);
    PutU32(region, 0);
    PutU32(region, 0);
    region += '\0';
    region += '\x01';
    // The MMR data carries no length of its own here; its end comes from the segment data length
    // taken from region.size().
    region += EncodeMmr(bitmap);
    file +=
        SegmentHeader(number++, 39, pageNumber, static_cast<std::uint32_t>(region.size())) + region;
    file += SegmentHeader(number++, 49, pageNumber, 0);
  }
  file += SegmentHeader(number++, 51, 0, 0);
  WriteFileBytes(path, file);
}

void WriteJbig2File(const std::string& path, const Bilevel& bitmap, bool withGlobalSegment) {
  // Copies the bitmap into a one-element vector and writes a one-page file.
  WriteJbig2File(path, std::vector<Bilevel>{bitmap}, withGlobalSegment);
}

void WritePnm(const std::string& path, std::uint32_t width, std::uint32_t height, int channels,
              const std::vector<std::uint8_t>& samples) {
  // Any channels value other than 1 is written as P6; maxval 255 means one byte per sample, and
  // the sample count is not checked against the size.
  std::string bytes = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                      std::to_string(height) + "\n255\n";
  bytes.append(samples.begin(), samples.end());
  WriteFileBytes(path, bytes);
}

std::vector<std::uint8_t> ColourPattern(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> samples;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Red and green ramps stay below 255, e.g. width 256 and x=255 gives 254; blue repeats every
      // 64 diagonal steps, from 0 to 252.
      samples.push_back(static_cast<std::uint8_t>(x * 255 / width));
      samples.push_back(static_cast<std::uint8_t>(y * 255 / height));
      samples.push_back(static_cast<std::uint8_t>((x + y) % 64 * 4));
    }
  }
  return samples;
}

Raster ReadPnm(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::istringstream header(bytes);
  std::string magic;
  int maxValue = 0;
  Raster raster;
  // The header is read as four whitespace-separated tokens, so it is expected to carry no #
  // comment lines.
  header >> magic >> raster.width >> raster.height >> maxValue;
  if ((magic != "P5" && magic != "P6") || maxValue != 255) {
    throw std::runtime_error(path + " is not an 8-bit PGM or PPM file");
  }
  raster.channels = magic == "P5" ? 1 : 3;
  // Exactly one whitespace byte follows maxval: "P5\n4 2\n255\n" leaves tellg at 10, so the
  // samples start at byte 11.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  raster.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  // Truncated or padded sample data is rejected.
  if (raster.samples.size() !=
      static_cast<std::size_t>(raster.width) * raster.height * raster.channels) {
    throw std::runtime_error(path + " has the wrong amount of data");
  }
  return raster;
}

std::string RunReader(const std::vector<std::string>& argv) {
  const CommandResult result = RunCommand(argv);
  // EXPECT rather than ASSERT, so the test goes on and the output is returned even after a
  // failure, with the program name and its output in the message.
  EXPECT_EQ(result.exitCode, 0) << argv[0] << ": " << result.output;
  return result.output;
}

std::vector<ListedImage> ListImages(const std::string& pdfPath) {
  // Lines whose first field is not a number, such as the column heading and its rule, fail the
  // extraction and are skipped.
  std::istringstream lines(RunReader({"pdfimages", "-list", pdfPath}));
  std::string line;
  std::vector<ListedImage> images;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ListedImage image;
    std::string number;
    std::string type;
    std::string interpolate;
    // num, type and interpolate are read only to step past them; columns after the object number
    // are ignored.
    if (fields >> image.page >> number >> type >> image.width >> image.height >> image.colour >>
        image.components >> image.bitsPerComponent >> image.encoding >> interpolate >>
        image.object) {
      images.push_back(image);
    }
  }
  return images;
}

}  // namespace pagefold::testing
