/*
 * Tests the PCX and DCX readers on files built in memory. A PcxSpec holds header fields and raw
 * scan lines; RunLengthCode packs the lines; MakePcx lays out the 128-byte header, the coded data
 * and an optional 256-colour tail palette; and MakeDcx wraps pages behind an offset table. The
 * built files go through ReadImageBytes or, for DCX, through a temporary file read by
 * ReadImageInfo and DecodeImage, and the tests check bitmap kind, pixels, bit depth and
 * resolution. A parameterised suite feeds damaged files and expects no image, with info present
 * only where the case says so. Corpus tests skip when the corpus is absent and compare with
 * ImageMagick only when convert is installed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/little_endian.h"
#include "support/reader_checks.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusDir;
using testing::CorpusPath;
using testing::HaveProgram;
using testing::Le16;
using testing::Le32;
using testing::ReadImageBytes;
using testing::RgbSamplesOf;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

using Rgb = std::array<std::uint8_t, 3>;

// A PCX image: its header fields, the scan lines before coding (every plane of a line in turn)
// and an optional 256-colour palette at the end.
struct PcxSpec {
  int bits = 8;
  int planes = 1;
  int width = 1;
  int height = 1;
  // Per plane, this must cover the width in bits rounded up to whole bytes; the default of 2 fits
  // widths up to 16 at one bit, or up to 2 at eight bits.
  int bytesPerLine = 2;
  int dpiX = 300;
  int dpiY = 200;
  // At most 16 entries are written; missing ones are written as black.
  std::vector<Rgb> headerPalette;
  // Each line holds `planes` groups of bytesPerLine bytes in plane order, and lines follow each
  // other from the top.
  std::string lines;
  // Written after a 0x0C byte, and only when non-empty.
  std::vector<Rgb> tailPalette;
};

// Run-length coding: repeats and bytes of the form 11xxxxxx go out as (0xC0 | count, byte);
// other single bytes as themselves. Runs may carry over from one line to the next.
std::string RunLengthCode(const std::string& raw) {
  std::string coded;
  for (std::size_t at = 0; at < raw.size();) {
    std::size_t run = 1;
    // Runs stop at 63 because the count lives in the six low bits of the 0xC0 marker byte.
    while (at + run < raw.size() && raw[at + run] == raw[at] && run < 63) {
      ++run;
    }
    const auto byte = static_cast<std::uint8_t>(raw[at]);
    // A lone byte of 0xC0 or above would read as a count marker, so it goes out as a run of one:
    // 0xC8 becomes C1 C8. For MonoSpec's lines A0 C0 00 00, the result is A0, C1 C0, C2 00, five
    // bytes in all.
    if (run > 1 || byte >= 0xC0) {
      coded += static_cast<char>(0xC0 | run);
    }
    coded += static_cast<char>(byte);
    at += run;
  }
  return coded;
}

std::string MakePcx(const PcxSpec& layout) {
  std::string file;
  file += '\x0A';  // ZSoft
  file += '\x05';  // version 3.0 and later
  file += '\x01';  // run-length coded
  // Bits per pixel in each plane.
  file += static_cast<char>(layout.bits);
  // The window is xMin, yMin, xMax, yMax with inclusive maxima, hence width - 1 and height - 1.
  // xMin sits at byte 4 and xMax at byte 8, which BadCases edits directly.
  file += Le16(0);
  file += Le16(0);
  file += Le16(static_cast<std::uint32_t>(layout.width - 1));
  file += Le16(static_cast<std::uint32_t>(layout.height - 1));
  file += Le16(static_cast<std::uint32_t>(layout.dpiX));
  file += Le16(static_cast<std::uint32_t>(layout.dpiY));
  // 48 bytes of header palette, starting at byte 16.
  for (int i = 0; i < 16; ++i) {
    const Rgb colour =
        i < static_cast<int>(layout.headerPalette.size()) ? layout.headerPalette[i] : Rgb{0, 0, 0};
    file.append(colour.begin(), colour.end());
  }
  // The reserved byte at 64, then planes at 65, bytes per line at 66 and palette info at 68.
  file += '\0';
  file += static_cast<char>(layout.planes);
  file += Le16(static_cast<std::uint32_t>(layout.bytesPerLine));
  file += Le16(1);
  // Pads the header to its fixed 128 bytes, so the coded data always starts at offset 128.
  file.resize(128, '\0');
  file += RunLengthCode(layout.lines);
  if (!layout.tailPalette.empty()) {
    file += '\x0C';
    for (const Rgb& colour : layout.tailPalette) {
      file.append(colour.begin(), colour.end());
    }
  }
  return file;
}

// A DCX container holding the given PCX images.
std::string MakeDcx(const std::vector<std::string>& pages) {
  std::string file;
  file += Le32(0x3ADE68B1);
  // The table holds one offset per page plus a closing zero, so the first page starts after 4 + 4
  // * (pages + 1) bytes: 12 for one page, 20 for three.
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 4 * (pages.size() + 1));
  for (const std::string& page : pages) {
    file += Le32(offset);
    offset += static_cast<std::uint32_t>(page.size());
  }
  file += Le32(0);
  for (const std::string& page : pages) {
    file += page;
  }
  return file;
}

std::optional<DecodedImage> Decode(const std::string& bytes) {
  return ReadImageBytes(bytes, "image.pcx").image;
}

PcxSpec MonoSpec() {
  // 10 x 2, one bit: top row 1010000011, bottom row all 0; 2 bytes per line.
  PcxSpec layout;
  layout.bits = 1;
  layout.width = 10;
  layout.height = 2;
  // 0xA0 0xC0 are the bits 10100000 11000000; the first 10 form the top row and the last six are
  // padding.
  layout.lines = std::string("\xA0\xC0\x00\x00", 4);
  return layout;
}

TEST(PcxReader, OneBitMonoIsBilevelWithSetBitsWhite) {
  const auto image = Decode(MakePcx(MonoSpec()));
  ASSERT_TRUE(image);
  const auto* bilevel = std::get_if<BilevelBitmap>(&image->bitmap);
  ASSERT_NE(bilevel, nullptr);
  // Set bits read as white, so the top row 1010000011 is black exactly where its bits are 0, and
  // the all-zero bottom row is all black.
  const std::string top = "0101111100";  // 1 = black
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(bilevel->IsBlack(x, 0), top[x] == '1') << x;
    EXPECT_TRUE(bilevel->IsBlack(x, 1)) << x;
  }
  EXPECT_EQ(image->info.BitsPerSample, 1);
  EXPECT_EQ(image->info.SamplesPerPixel, 1);
  EXPECT_EQ(image->info.DpiX, 300);
  EXPECT_EQ(image->info.DpiY, 200);
  EXPECT_EQ(image->info.ImageCount, 1);
}

std::vector<Rgb> SixteenColours() {
  std::vector<Rgb> palette;
  for (int i = 0; i < 16; ++i) {
    // Each entry differs from every other in all three channels, so any wrong index shows up as
    // wrong colours.
    palette.push_back({static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i)});
  }
  return palette;
}

std::vector<std::uint8_t> ColoursOf(const std::vector<Rgb>& palette,
                                    const std::vector<int>& indexes) {
  std::vector<std::uint8_t> samples;
  for (const int index : indexes) {
    samples.insert(samples.end(), palette[index].begin(), palette[index].end());
  }
  return samples;
}

TEST(PcxReader, FourBitPlanesIndexTheHeaderPalette) {
  // 3 pixels with indexes 1, 6, 15: plane p holds bit p of each index.
  PcxSpec layout;
  layout.bits = 1;
  layout.planes = 4;
  layout.width = 3;
  layout.headerPalette = SixteenColours();
  // Plane 0 gets bit 0 of indexes 1, 6, 15, that is 1,0,1 or 0xA0. Planes 1 and 2 get 0,1,1
  // (0x60), and plane 3 gets 0,0,1 (0x20). Each plane byte is followed by a padding byte.
  layout.lines = std::string("\xA0\x00\x60\x00\x60\x00\x20\x00", 8);
  const auto image = Decode(MakePcx(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.BitsPerSample, 4);
  EXPECT_EQ(image->info.SamplesPerPixel, 1);
  EXPECT_EQ(RgbSamplesOf(image->bitmap), ColoursOf(layout.headerPalette, {1, 6, 15}));
}

TEST(PcxReader, TwoBitPixelsIndexTheHeaderPalette) {
  PcxSpec layout;
  layout.bits = 2;
  layout.width = 3;
  layout.headerPalette = SixteenColours();
  // 0x6C is 01 10 11 00: two bits per pixel, most significant first, with the last pair as
  // padding.
  layout.lines = std::string("\x6C\x00", 2);  // indexes 1, 2, 3
  const auto image = Decode(MakePcx(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.BitsPerSample, 2);
  EXPECT_EQ(RgbSamplesOf(image->bitmap), ColoursOf(layout.headerPalette, {1, 2, 3}));
}

TEST(PcxReader, EightBitUsesTheTrailingPaletteGreyOrColour) {
  PcxSpec layout;
  layout.width = 3;
  layout.height = 2;
  layout.bytesPerLine = 4;
  // Each line is 4 bytes for 3 pixels. The padding 0xFF ending the first line and the three FFs
  // opening the second form a run of four, coded as C4 FF, while 0xC8 goes out as C1 C8.
  layout.lines = std::string("\x00\x05\xC8\xFF\xFF\xFF\xFF\x00", 8);  // a run across lines
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(255 - i);
    // Entry i is grey 255 - i, so indexes 0, 5, 200 and 255 give 255, 250, 55 and 0. With every
    // entry grey, the test expects a GreyBitmap.
    layout.tailPalette.push_back({level, level, level});
  }
  const auto grey = Decode(MakePcx(layout));
  ASSERT_TRUE(grey);
  const auto* greyBitmap = std::get_if<GreyBitmap>(&grey->bitmap);
  ASSERT_NE(greyBitmap, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(greyBitmap->Pixels().begin(), greyBitmap->Pixels().end()),
            (std::vector<std::uint8_t>{255, 250, 55, 0, 0, 0}));
  EXPECT_EQ(grey->info.BitsPerSample, 8);
  EXPECT_EQ(grey->info.SamplesPerPixel, 1);

  // A single non-grey entry must switch the result to RGB; index 200 is the third pixel of the top
  // row.
  layout.tailPalette[200] = {10, 20, 30};
  const auto colour = Decode(MakePcx(layout));
  ASSERT_TRUE(colour);
  EXPECT_EQ(RgbSamplesOf(colour->bitmap),
            (std::vector<std::uint8_t>{255, 255, 255, 250, 250, 250, 10, 20, 30, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0}));
}

TEST(PcxReader, TwentyFourBitIsThreePlanesPerLine) {
  PcxSpec layout;
  layout.planes = 3;
  layout.width = 2;
  layout.height = 2;
  // With 2 bytes per line and three planes, each 6-byte line is red, green and blue for both
  // pixels, so the top row is (1,3,5) then (2,4,6).
  layout.lines = std::string(
      "\x01\x02\x03\x04\x05\x06"
      "\x07\x07\x07\x07\x07\x07",
      12);
  const auto image = Decode(MakePcx(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.BitsPerSample, 8);
  EXPECT_EQ(image->info.SamplesPerPixel, 3);
  EXPECT_EQ(RgbSamplesOf(image->bitmap),
            (std::vector<std::uint8_t>{1, 3, 5, 2, 4, 6, 7, 7, 7, 7, 7, 7}));
}

TEST(PcxReader, ZeroResolutionMeans96) {
  PcxSpec layout = MonoSpec();
  layout.dpiX = 0;
  layout.dpiY = 0;
  const auto image = Decode(MakePcx(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.DpiX, 96);
  EXPECT_EQ(image->info.DpiY, 96);
}

TEST(PcxReader, DcxIndexSelectsThePage) {
  std::vector<std::string> pages;
  for (int page = 0; page < 3; ++page) {
    PcxSpec layout;
    layout.planes = 3;
    layout.width = page + 1;
    layout.bytesPerLine = 4;
    // Height 1 with 3 planes of 4 bytes makes 12 bytes, all 10 * page, so each page is a flat
    // level of its own and its width tells the pages apart.
    layout.lines = std::string(12, static_cast<char>(10 * page));
    pages.push_back(MakePcx(layout));
  }
  const ScopedTempDir dir;
  const std::string path = dir.File("pages.dcx");
  WriteFileBytes(path, MakeDcx(pages));
  for (int page = 0; page < 3; ++page) {
    const auto info = ReadImageInfo(path, page);
    ASSERT_TRUE(info) << page;
    EXPECT_EQ(info->Format, ImageFormat::Dcx);
    EXPECT_EQ(info->ImageCount, 3);
    EXPECT_EQ(info->ImageIndex, page);
    EXPECT_EQ(info->Width, page + 1);
    const auto image = DecodeImage(path, page);
    ASSERT_TRUE(image) << page;
    EXPECT_EQ(RgbSamplesOf(image->bitmap),
              std::vector<std::uint8_t>(3 * (page + 1), static_cast<std::uint8_t>(10 * page)));
  }
  // Index 3 is one past the last page, so both calls must come back empty.
  EXPECT_FALSE(ReadImageInfo(path, 3));
  EXPECT_FALSE(DecodeImage(path, 3));
}

std::vector<testing::RefusalCase> BadCases() {
  std::vector<testing::RefusalCase> cases;
  const std::string mono = MakePcx(MonoSpec());
  // 100 bytes fall short of the 128-byte header, so not even the info is readable.
  cases.push_back({"HeaderCutShort", mono.substr(0, 100), false});
  // 129 bytes keep the whole header and one coded byte: the info reads, but decoding runs out of
  // data.
  cases.push_back({"DataTruncated", mono.substr(0, 129), true});
  PcxSpec narrow = MonoSpec();
  narrow.width = 17;  // needs 3 bytes per line, has 2
  cases.push_back({"BytesPerLineTooSmall", MakePcx(narrow), false});
  PcxSpec bomb = MonoSpec();
  bomb.width = 65535;
  bomb.height = 65535;
  // 8192 bytes per line is just enough for 65535 one-bit pixels, so the header is self-consistent
  // while the coded data is a few bytes. The case expects neither info nor image.
  bomb.bytesPerLine = 8192;
  cases.push_back({"HugeSizeWithLittleData", MakePcx(bomb), false});
  PcxSpec twoPlanes = MonoSpec();
  twoPlanes.bits = 8;
  twoPlanes.planes = 2;
  twoPlanes.bytesPerLine = 10;
  cases.push_back({"EightBitsTwoPlanes", MakePcx(twoPlanes), false});
  std::string inverted = mono;
  // For width 10, xMax was 9 in byte 8; zeroing that byte while xMin becomes 5 makes the window
  // run backwards.
  inverted[4] = '\x05';  // xMin 5
  inverted[8] = '\0';    // xMax 0
  cases.push_back({"MinimumAboveMaximum", inverted, false});
  std::string dcx = MakeDcx({mono});
  // Bytes 4 and 5 are the low half of the first page offset, which becomes 65535, far past the end
  // of the file.
  dcx[4] = '\xFF';
  dcx[5] = '\xFF';
  cases.push_back({"DcxOffsetBeyondFile", dcx, false});
  return cases;
}

class PcxRefusal : public ::testing::TestWithParam<testing::RefusalCase> {};

TEST_P(PcxRefusal, FailsCleanly) {
  // The DCX magic 0x3ADE68B1 as Le32 writes it, low byte first; it picks the file name handed to
  // ReadImageBytes.
  const bool dcx = GetParam().bytes.substr(0, 4) == "\xB1\x68\xDE\x3A";
  const testing::ReadOutcome read =
      ReadImageBytes(GetParam().bytes, dcx ? "image.dcx" : "image.pcx");
  EXPECT_EQ(read.info.has_value(), GetParam().infoReadable);
  EXPECT_FALSE(read.image.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, PcxRefusal, ::testing::ValuesIn(BadCases()), testing::ParamName());

struct CorpusCase {
  const char* file;  // below the corpus folder
  std::int32_t width;
  std::int32_t height;
  std::int32_t dpi;      // both directions
  std::int32_t bits;     // bits per sample as stored
  std::int32_t samples;  // samples per pixel as stored
  bool compare;          // ImageMagick agrees (it reads 1-bit PCX inverted)
};

class PcxCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(PcxCorpus, ReadsLayoutAndDecodesAsImageMagickDoes) {
  const CorpusCase& c = GetParam();
  const std::string path = CorpusPath(c.file);
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "corpus not present";
  }
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Width, c.width);
  EXPECT_EQ(info->Height, c.height);
  EXPECT_EQ(info->DpiX, c.dpi);
  EXPECT_EQ(info->DpiY, c.dpi);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  // Layout and a successful decoding are checked for every file; the pixel comparison also needs
  // the convert program and a file that ImageMagick reads the same way.
  if (!c.compare || !HaveProgram("convert")) {
    return;
  }
  testing::ExpectMagickAgrees(path, image->bitmap, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PcxCorpus,
    ::testing::Values(CorpusCase{"pillow/pcx/pil184.pcx", 447, 144, 298, 1, 1, false},
                      CorpusCase{"pillow/pcx/odd_stride.pcx", 371, 150, 300, 8, 1, true},
                      CorpusCase{"pillow/pcx/p_4_planes.pcx", 1, 1, 100, 4, 1, true},
                      CorpusCase{"pillow/pcx/hopper.dcx", 128, 128, 96, 8, 3, true}));

TEST(PcxReader, OneBitCorpusPageIsDarkInkOnWhite) {
  const std::string path = CorpusPath("pillow/pcx/pil184.pcx");
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "corpus not present";
  }
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  const auto& bilevel = std::get<BilevelBitmap>(image->bitmap);
  int black = 0;
  for (std::int32_t y = 0; y < bilevel.Height(); ++y) {
    for (std::int32_t x = 0; x < bilevel.Width(); ++x) {
      black += bilevel.IsBlack(x, y) ? 1 : 0;
    }
  }
  // A handwritten signature: some ink, mostly paper.
  EXPECT_GT(black, 1000);
  // Fewer than a quarter of the pixels may be black, so an inverted reading, mostly ink instead of
  // mostly paper, fails here.
  EXPECT_LT(black, bilevel.Width() * bilevel.Height() / 4);
}

TEST(PcxReader, EveryCorpusFileReadsOrFailsCleanly) {
  if (!std::filesystem::exists(CorpusDir() / "pillow/pcx")) {
    GTEST_SKIP() << "corpus not present";
  }
  // The valid files and the readable edge cases.
  EXPECT_GE(testing::ReadBothWays(testing::SweepCorpusFolders({"pillow/pcx"})), 4);
}

}  // namespace
}  // namespace pagefold
