/*
 * Tests the BMP reader on files assembled byte by byte in memory and on an outside corpus. MakeBmp
 * turns a BmpSpec into a file (file header, info header of the chosen size, palette, then pixel
 * bytes exactly as given), and DecodeBytes or ReadImageBytes hand it to the reader under a .bmp
 * name. Decoding tests check which bitmap kind a palette and depth produce, row order, bit masks,
 * alpha, RLE streams and resolution. Refusal cases start from one valid 8-bit file and change a
 * single field each. Corpus tests skip when the files are absent and compare with ImageMagick only
 * when convert is installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

using testing::BitmapKind;
using testing::CorpusDir;
using testing::CorpusPath;
using testing::GreySamplesOf;
using testing::HaveProgram;
using testing::kBilevelBitmap;
using testing::kGreyBitmap;
using testing::kRgbBitmap;
using testing::Le16;
using testing::Le32;
using testing::ReadImageBytes;
using testing::RgbSamplesOf;

using Rgb = std::array<std::uint8_t, 3>;

// A BMP file: file header, an info header of `headerBytes` (12, 40, 56 or 124), masks after a
// 40-byte header when given, the palette and the pixel bytes as the test writes them.
struct BmpSpec {
  // headerBytes picks the layout: 12 writes the 16-bit core fields and three-byte palette entries;
  // any other value writes the 32-bit fields and pads the header with zeros up to that size.
  std::uint32_t headerBytes = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint32_t planes = 1;
  std::uint32_t bits = 24;
  std::uint32_t compression = 0;
  // 2835 pixels per metre is about 72 dots per inch (2835 × 0.0254 ≈ 72.009).
  std::int32_t ppmX = 2835;
  std::int32_t ppmY = 2835;
  // Written as the header's palette count as it stands, even when it disagrees with
  // palette.size(); PaletteOf300Million depends on that.
  std::uint32_t colours = 0;
  std::vector<std::uint32_t> masks;  // in the header (56, 124) or after a 40-byte one
  std::vector<Rgb> palette;
  // When empty, the offset field points just past the palette.
  std::optional<std::uint32_t> pixelOffset;
  std::string pixels;
};

// Values for the compression field; the EmbeddedJpeg refusal writes 4 directly.
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;

BmpSpec Layout(std::int32_t width, std::int32_t height, std::uint32_t bits,
               std::uint32_t compression = 0) {
  BmpSpec layout;
  layout.width = width;
  layout.height = height;
  layout.bits = bits;
  layout.compression = compression;
  return layout;
}

std::string MakeBmp(const BmpSpec& layout) {
  std::string info;
  info += Le32(layout.headerBytes);
  // The 12-byte core header has no compression, image size, resolution or palette count fields.
  if (layout.headerBytes == 12) {
    info += Le16(static_cast<std::uint32_t>(layout.width));
    info += Le16(static_cast<std::uint32_t>(layout.height));
    info += Le16(layout.planes);
    info += Le16(layout.bits);
  } else {
    info += Le32(static_cast<std::uint32_t>(layout.width));
    info += Le32(static_cast<std::uint32_t>(layout.height));
    info += Le16(layout.planes);
    info += Le16(layout.bits);
    info += Le32(layout.compression);
    // The image size field is the byte count of pixels as given, so a shortened pixel string
    // shrinks it too.
    info += Le32(static_cast<std::uint32_t>(layout.pixels.size()));
    info += Le32(static_cast<std::uint32_t>(layout.ppmX));
    info += Le32(static_cast<std::uint32_t>(layout.ppmY));
    info += Le32(layout.colours);
    info += Le32(0);
    for (const std::uint32_t mask : layout.masks) {
      info += Le32(mask);
    }
    // Pads up to headerBytes but never cuts: masks with a 40-byte header stay after it, while with
    // 124 they sit inside it at offset 40.
    info.resize(std::max<std::size_t>(info.size(), layout.headerBytes), '\0');
  }
  // Entries are stored blue, green, red, plus a zero byte except in the 12-byte core header.
  for (const Rgb& colour : layout.palette) {
    info += static_cast<char>(colour[2]);
    info += static_cast<char>(colour[1]);
    info += static_cast<char>(colour[0]);
    if (layout.headerBytes != 12) {
      info += '\0';
    }
  }
  std::string file = "BM";
  // With the default 40-byte header, no masks and a 256-entry palette: 14 + 40 + 1024 = 1078.
  const auto offset = static_cast<std::uint32_t>(14 + info.size());
  file += Le32(static_cast<std::uint32_t>(offset + layout.pixels.size()));
  file += Le32(0);
  // A set pixelOffset changes only this field; the bytes stay where they are, which is how the
  // offset refusals point the reader elsewhere.
  file += Le32(layout.pixelOffset.value_or(offset));
  return file + info + layout.pixels;
}

// Empty when the reader refuses the bytes.
std::optional<DecodedImage> DecodeBytes(const std::string& bytes) {
  return ReadImageBytes(bytes, "image.bmp").image;
}

// Two rows of 3 pixels, 1 bit each: top row 1 0 1, bottom row 0 1 1 (bottom row stored first).
const std::string kOneBitRows = std::string("\x60\0\0\0\xA0\0\0\0", 8);

TEST(BmpReader, OneBitPaletteGivesBilevelInEitherPaletteOrder) {
  // One pass per palette order, so a reader that assumes index 0 is black fails the white-first
  // pass.
  for (const bool whiteFirst : {false, true}) {
    BmpSpec layout = Layout(3, 2, 1);
    layout.palette = whiteFirst ? std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}}
                                : std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}};
    // 0x60 = 0110 0000 is the stored bottom row 0 1 1 and 0xA0 = 1010 0000 the top row 1 0 1, each
    // padded to four bytes; y = 0 is the top row.
    layout.pixels = kOneBitRows;
    const auto image = DecodeBytes(MakeBmp(layout));
    ASSERT_TRUE(image);
    const auto* bilevel = std::get_if<BilevelBitmap>(&image->bitmap);
    ASSERT_NE(bilevel, nullptr);
    // Index 1 is white with a black-first palette and black with a white-first one.
    const bool oneIsBlack = whiteFirst;
    EXPECT_EQ(bilevel->IsBlack(0, 0), oneIsBlack);
    EXPECT_EQ(bilevel->IsBlack(1, 0), !oneIsBlack);
    EXPECT_EQ(bilevel->IsBlack(2, 0), oneIsBlack);
    EXPECT_EQ(bilevel->IsBlack(0, 1), !oneIsBlack);
    EXPECT_EQ(bilevel->IsBlack(1, 1), oneIsBlack);
    // The bilevel result still reports the stored depth: one bit, one sample.
    EXPECT_EQ(image->info.BitsPerSample, 1);
    EXPECT_EQ(image->info.SamplesPerPixel, 1);
  }
}

TEST(BmpReader, OneBitColoursSplitByGreyLevel) {
  // Dark blue reads black, light green white: (21 R + 71 G + 8 B) / 100 against 128.
  BmpSpec layout = Layout(3, 2, 1);
  // Worked: blue (21×64 + 71×64 + 8×255)/100 = 79.28, below 128, so black; green (21×64 + 71×255 +
  // 8×64)/100 = 199.61, so white. Pixel (0, 0) has index 1 (green), pixel (1, 0) index 0 (blue).
  layout.palette = {{64, 64, 255}, {64, 255, 64}};
  layout.pixels = kOneBitRows;
  const auto image = DecodeBytes(MakeBmp(layout));
  ASSERT_TRUE(image);
  const auto& bilevel = std::get<BilevelBitmap>(image->bitmap);
  EXPECT_FALSE(bilevel.IsBlack(0, 0));
  EXPECT_TRUE(bilevel.IsBlack(1, 0));
}

TEST(BmpReader, GreyPaletteGivesGreyAndColourPaletteGivesRgb) {
  BmpSpec grey = Layout(2, 1, 8);
  // Runs from white at index 0 down to black, so index i reads 255 − i; pixel bytes 0x00 and 0x0A
  // give 255 and 245.
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(255 - i);
    grey.palette.push_back({level, level, level});
  }
  grey.pixels = std::string("\x00\x0A\0\0", 4);
  const auto greyImage = DecodeBytes(MakeBmp(grey));
  ASSERT_TRUE(greyImage);
  const auto* greyBitmap = std::get_if<GreyBitmap>(&greyImage->bitmap);
  ASSERT_NE(greyBitmap, nullptr);
  EXPECT_EQ(greyBitmap->Row(0)[0], 255);
  EXPECT_EQ(greyBitmap->Row(0)[1], 245);

  BmpSpec colour = grey;
  // One coloured entry makes the palette no longer grey, so the same pixels decode to RGB and
  // index 10 now yields 200, 100, 50.
  colour.palette[10] = {200, 100, 50};
  const auto colourImage = DecodeBytes(MakeBmp(colour));
  ASSERT_TRUE(colourImage);
  EXPECT_EQ(RgbSamplesOf(colourImage->bitmap),
            (std::vector<std::uint8_t>{255, 255, 255, 200, 100, 50}));
  // The stored samples stay one 8-bit index per pixel even though the decoded bitmap is RGB.
  EXPECT_EQ(colourImage->info.BitsPerSample, 8);
  EXPECT_EQ(colourImage->info.SamplesPerPixel, 1);
}

TEST(BmpReader, TwoAndFourBitPalettesKeepTheirStoredDepth) {
  // Three pixels with indexes 1, 2, 3 (two bits each) and 1, 2, 3 (four bits each).
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const std::vector<std::uint8_t> expected = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // 0x6C = 01 10 11 00 gives indexes 1, 2, 3 at two bits; 0x12 0x30 gives nibbles 1, 2, 3 at four
  // bits; each row is padded to four bytes.
  for (const auto& [bits, row] :
       {std::pair<std::uint32_t, std::string>{2, std::string("\x6C\0\0\0", 4)},
        {4, std::string("\x12\x30\0\0", 4)}}) {
    BmpSpec layout = Layout(3, 1, bits);
    layout.palette = palette;
    layout.pixels = row;
    const auto image = DecodeBytes(MakeBmp(layout));
    ASSERT_TRUE(image) << bits;
    EXPECT_EQ(image->info.BitsPerSample, static_cast<std::int32_t>(bits));
    EXPECT_EQ(image->info.SamplesPerPixel, 1);
    EXPECT_EQ(RgbSamplesOf(image->bitmap), expected) << bits;
  }
}

TEST(BmpReader, BottomUpAndTopDownRowsGiveTheSameImage) {
  // Two rows of two 24-bit pixels (B, G, R), rows padded to 8 bytes.
  const std::string top = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);
  const std::string bottom = std::string("\x0A\x0B\x0C\x0D\x0E\x0F\0\0", 8);
  // A positive height stores the bottom row first and −2 marks top-down storage, so the two stored
  // rows are swapped to describe the same image.
  BmpSpec bottomUp = Layout(2, 2, 24);
  bottomUp.pixels = bottom + top;
  BmpSpec topDown = bottomUp;
  topDown.height = -2;
  topDown.pixels = top + bottom;
  // Each stored B, G, R triple comes back as R, G, B, top row first.
  const std::vector<std::uint8_t> expected = {3, 2, 1, 6, 5, 4, 12, 11, 10, 15, 14, 13};
  for (const BmpSpec& layout : {bottomUp, topDown}) {
    const auto image = DecodeBytes(MakeBmp(layout));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->info.Height, 2);
    EXPECT_EQ(RgbSamplesOf(image->bitmap), expected);
  }
}

TEST(BmpReader, SixteenBitPixelsUseFiveFiveFiveOrTheirBitMasks) {
  // 0x7C00 is full red in 5-5-5; 0xF800 full red in 5-6-5, 0x07E0 full green.
  BmpSpec plain = Layout(2, 1, 16);
  // Little-endian words 0x7C00 and 0x001F: in 5-5-5 these are full red and full blue, 31 scaled to
  // 255.
  plain.pixels = std::string("\x00\x7C\x1F\x00", 4);
  const auto plainImage = DecodeBytes(MakeBmp(plain));
  ASSERT_TRUE(plainImage);
  EXPECT_EQ(RgbSamplesOf(plainImage->bitmap), (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
  // The reported depth is 8 bits by 3 samples, not the stored 16-bit word.
  EXPECT_EQ(plainImage->info.BitsPerSample, 8);
  EXPECT_EQ(plainImage->info.SamplesPerPixel, 3);

  BmpSpec masked = Layout(2, 1, 16, kBitfields);
  // With kBitfields these masks follow the 40-byte header and decide the channels in place of
  // 5-5-5.
  masked.masks = {0xF800, 0x07E0, 0x001F};
  masked.pixels = std::string("\x00\xF8\xE0\x07", 4);
  const auto maskedImage = DecodeBytes(MakeBmp(masked));
  ASSERT_TRUE(maskedImage);
  EXPECT_EQ(RgbSamplesOf(maskedImage->bitmap), (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0}));
}

TEST(BmpReader, ThirtyTwoBitAlphaIsCompositedOnWhite) {
  // V5 header, bit fields with alpha: opaque red, fully transparent, half-transparent black.
  BmpSpec layout = Layout(3, 1, 32, kBitfields);
  layout.headerBytes = 124;
  // The fourth mask makes the top byte alpha.
  layout.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // Words 0xFFFF0000, 0x00000000, 0x80000000. On white, alpha 128 black gives 255 × (255 − 128) /
  // 255 = 127, and alpha 0 gives white.
  layout.pixels = std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x80", 12);
  const auto image = DecodeBytes(MakeBmp(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(RgbSamplesOf(image->bitmap),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255, 127, 127, 127}));
  EXPECT_EQ(image->info.BitsPerSample, 8);
  // The stored samples count the alpha channel although the decoded bitmap holds three.
  EXPECT_EQ(image->info.SamplesPerPixel, 4);

  // Without bit masks the fourth byte is unused.
  BmpSpec plain = Layout(1, 1, 32);
  plain.pixels = std::string("\x10\x20\x30\x00", 4);
  const auto plainImage = DecodeBytes(MakeBmp(plain));
  ASSERT_TRUE(plainImage);
  // Stored B = 0x10, G = 0x20, R = 0x30 come back as R, G, B.
  EXPECT_EQ(RgbSamplesOf(plainImage->bitmap), (std::vector<std::uint8_t>{0x30, 0x20, 0x10}));
}

// Levels are i × 255 / (entries − 1): 16 entries step by 17 (index 2 gives 34), and 256 entries
// give level i.
std::vector<Rgb> GreyRamp(int entries) {
  std::vector<Rgb> palette;
  for (int i = 0; i < entries; ++i) {
    const auto level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
    palette.push_back({level, level, level});
  }
  return palette;
}

TEST(BmpReader, Rle8RunsLiteralsDeltasAndEndCodes) {
  // 4 x 3, bottom row first. Row 0: run of 3 x 255, end of line. Row 1: literal 3 pixels (odd,
  // so padded), then a delta of (1, 1) to x = 4 of row 2 (outside the row: dropped pixels),
  // end of bitmap. Pixels not written keep index 0.
  BmpSpec layout = Layout(4, 3, 8, kRle8);
  layout.palette = GreyRamp(256);
  // In order: run of 3 × index 255; 00 00 ends the row; literal 00 03 of 0A 14 1E plus a pad byte
  // to an even length; 00 02 01 01 moves from x = 3 to x = 4 of row 2; 02 63 is a run past the
  // row's end, dropped; 00 01 ends the bitmap.
  layout.pixels = std::string(
      "\x03\xFF\x00\x00"
      "\x00\x03\x0A\x14\x1E\x00"
      "\x00\x02\x01\x01"
      "\x02\x63"
      "\x00\x01",
      18);
  const auto image = DecodeBytes(MakeBmp(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(GreySamplesOf(image->bitmap), (std::vector<std::uint8_t>{0, 0, 0, 0,     //
                                                                     10, 20, 30, 0,  //
                                                                     255, 255, 255, 0}));
}

TEST(BmpReader, Rle4AlternatesNibblesAndPadsLiterals) {
  // 8 x 1: a run of 3 alternating 1, 2; a literal of 5 pixels 3..7 (three bytes, padded).
  BmpSpec layout = Layout(8, 1, 4, kRle4);
  layout.palette = GreyRamp(16);
  layout.palette[1] = {255, 0, 0};  // colour: the 4-bit image decodes to RGB
  // 03 12 is a run of three alternating nibbles 1, 2, 1; literal 00 05 takes five nibbles from 34
  // 56 70, and its three bytes get one 00 pad; 00 01 ends the bitmap. Indexes 2 to 7 are grey at
  // 17 per step.
  layout.pixels = std::string(
      "\x03\x12"
      "\x00\x05\x34\x56\x70\x00"
      "\x00\x01",
      10);
  const auto image = DecodeBytes(MakeBmp(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(RgbSamplesOf(image->bitmap),
            (std::vector<std::uint8_t>{255, 0,  0,  34, 34, 34, 255, 0,   0,   51,  51,  51,
                                       68,  68, 68, 85, 85, 85, 102, 102, 102, 119, 119, 119}));
  // The stored 4 bits are reported though the output is RGB.
  EXPECT_EQ(image->info.BitsPerSample, 4);
}

TEST(BmpReader, Os2CoreHeaderHasThreeBytePaletteAndNoResolution) {
  BmpSpec layout = Layout(2, 1, 8);
  layout.headerBytes = 12;
  layout.palette = GreyRamp(256);
  layout.pixels = std::string("\x05\x06\0\0", 4);
  const auto image = DecodeBytes(MakeBmp(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(GreySamplesOf(image->bitmap), (std::vector<std::uint8_t>{5, 6}));
  // 96 is also what the reader reports when pixels per metre are zero or out of range (see
  // BmpResolution).
  EXPECT_EQ(image->info.DpiX, 96);
  EXPECT_EQ(image->info.DpiY, 96);
}

struct DpiCase {
  std::int32_t ppmX;  // pixels per metre written
  std::int32_t ppmY;
  std::int32_t dpiX;  // dots per inch expected
  std::int32_t dpiY;
};

class BmpResolution : public ::testing::TestWithParam<DpiCase> {};

// Each case writes a 1 × 1 24-bit file, three pixel bytes plus one pad, and reads only its
// parameters.
TEST_P(BmpResolution, IsPixelsPerMetreTimesTwoPointFiveFourOverHundredRounded) {
  BmpSpec layout;
  layout.ppmX = GetParam().ppmX;
  layout.ppmY = GetParam().ppmY;
  layout.pixels = std::string(4, '\0');
  const auto info = ReadImageBytes(MakeBmp(layout), "image.bmp").info;
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, GetParam().dpiX);
  EXPECT_EQ(info->DpiY, GetParam().dpiY);
}

// 3779 × 0.0254 = 95.99 and 3780 × 0.0254 = 96.01, both 96; 2500 × 0.0254 = 63.5 rounds up to 64.
// Zero, negative and 30000000 (about 762000 DPI) fall back to 96.
INSTANTIATE_TEST_SUITE_P(Values, BmpResolution,
                         ::testing::Values(DpiCase{2835, 2835, 72, 72},     // 72.009
                                           DpiCase{3779, 3780, 96, 96},     // 95.99 and 96.01
                                           DpiCase{11811, 7874, 300, 200},  // non-square
                                           DpiCase{2500, 2480, 64, 63},     // 63.5 rounds up, 62.99
                                           DpiCase{0, 0, 96, 96},           // not recorded
                                           DpiCase{-2835, 30000000, 96,
                                                   96}));  // negative; beyond the limit

// Rows of four 8-bit pixels are already four bytes, so eight bytes of 0x10 fill 4 × 2 with no
// padding.
BmpSpec Valid8Bit() {
  BmpSpec layout = Layout(4, 2, 8);
  layout.palette = GreyRamp(256);
  layout.pixels = std::string(8, '\x10');
  return layout;
}

// Headers and files that must be refused; the parameters still read when the fault lies in the
// pixel data, which a parameter read never sees.
std::vector<testing::RefusalCase> BadCases() {
  std::vector<testing::RefusalCase> cases;
  // Each case copies the valid file, applies one change and records whether a parameter read
  // should still succeed; decoding must fail in every case.
  const auto with = [&](const char* name, bool infoReadable, auto change) {
    BmpSpec layout = Valid8Bit();
    change(layout);
    cases.push_back({name, MakeBmp(layout), infoReadable});
  };
  with("BitCount30000", false, [](BmpSpec& s) { s.bits = 30000; });
  with("ZeroWidth", false, [](BmpSpec& s) { s.width = 0; });
  with("NegativeWidth", false, [](BmpSpec& s) { s.width = -4; });
  with("MinimumHeight", false, [](BmpSpec& s) { s.height = INT32_MIN; });
  with("HugeSize", false, [](BmpSpec& s) {
    s.width = 3'000'000;
    s.height = 2'000'000;
  });
  // Only the header count changes; no palette of that size is written.
  with("PaletteOf300Million", false, [](BmpSpec& s) { s.colours = 305'402'420; });
  with("UnknownHeaderSize", false, [](BmpSpec& s) { s.headerBytes = 66; });
  with("TwoPlanes", false, [](BmpSpec& s) { s.planes = 2; });
  // Only the pointer to pixel data changes: one lies far past the end, the other, 20, inside the
  // headers.
  with("OffsetBeyondFile", false, [](BmpSpec& s) { s.pixelOffset = 0x7FFFFFF0; });
  with("OffsetInsideHeader", false, [](BmpSpec& s) { s.pixelOffset = 20; });
  // Five bytes where the header's 4 × 2 needs eight.
  with("TruncatedPixels", false, [](BmpSpec& s) { s.pixels.resize(5); });
  with("EmbeddedJpeg", false, [](BmpSpec& s) { s.compression = 4; });
  // Run-length data with a negative height is refused already at parameter reading.
  with("Rle8TopDown", false, [](BmpSpec& s) {
    s.compression = 1;
    s.height = -2;
    s.pixels = std::string("\x00\x01", 2);
  });
  // Run of 4 × index 0x10, end of row, then a lone count byte with no end-of-bitmap code;
  // parameters still read because only decoding walks the stream.
  with("Rle8WithoutEnd", true, [](BmpSpec& s) {
    s.compression = 1;
    s.pixels = std::string("\x04\x10\x00\x00\x04", 5);
  });
  return cases;
}

class BmpRefusal : public ::testing::TestWithParam<testing::RefusalCase> {};

TEST_P(BmpRefusal, FailsCleanly) {
  const testing::ReadOutcome read = ReadImageBytes(GetParam().bytes, "image.bmp");
  // Must match exactly, so a parameter read that succeeds where refusal is expected also fails the
  // case.
  EXPECT_EQ(read.info.has_value(), GetParam().infoReadable);
  EXPECT_FALSE(read.image.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, BmpRefusal, ::testing::ValuesIn(BadCases()), testing::ParamName());

TEST(BmpReader, SingleImageFormatIgnoresTheIndex) {
  // Index 1 of a one-image format still reads the single image, and ImageCount stays 1.
  const auto info = ReadImageBytes(MakeBmp(Valid8Bit()), "image.bmp", 1).info;
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ImageCount, 1);
  EXPECT_EQ(info->Format, ImageFormat::Bmp);
}

// Corpus files with what they hold.
struct CorpusCase {
  const char* file;  // below the corpus folder
  std::int32_t width;
  std::int32_t height;
  std::int32_t dpiX;
  std::int32_t dpiY;
  std::int32_t bits;     // bits per sample as stored
  std::int32_t samples;  // samples per pixel as stored
  BitmapKind kind;       // decoded bitmap
};

class BmpCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(BmpCorpus, ReadsLayoutAndDecodesAsImageMagickDoes) {
  const CorpusCase& c = GetParam();
  const std::string path = CorpusPath(c.file);
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "corpus not present";
  }
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Bmp);
  EXPECT_EQ(info->Width, c.width);
  EXPECT_EQ(info->Height, c.height);
  EXPECT_EQ(info->DpiX, c.dpiX);
  EXPECT_EQ(info->DpiY, c.dpiY);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(testing::KindOf(image->bitmap), c.kind);
  // The comparison with ImageMagick is optional; the parameter and kind checks above run
  // regardless.
  if (!HaveProgram("convert")) {
    return;
  }
  testing::ExpectMagickAgrees(path, image->bitmap, 1);  // rounding of 5- and 6-bit samples
}

// 1-bit palettes give bilevel, other palettes RGB unless every entry is grey
// (hopper_rle8_grayscale), and 32-bit files report four samples.
INSTANTIATE_TEST_SUITE_P(
    Files, BmpCorpus,
    ::testing::Values(
        CorpusCase{"bmpsuite/good/pal1.bmp", 127, 64, 72, 72, 1, 1, kBilevelBitmap},
        CorpusCase{"bmpsuite/good/pal1wb.bmp", 127, 64, 72, 72, 1, 1, kBilevelBitmap},
        CorpusCase{"bmpsuite/good/pal4.bmp", 127, 64, 72, 72, 4, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal4rle.bmp", 127, 64, 72, 72, 4, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal8.bmp", 127, 64, 72, 72, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal8nonsquare.bmp", 127, 32, 72, 36, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal8os2.bmp", 127, 64, 96, 96, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal8rle.bmp", 127, 64, 72, 72, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal8topdown.bmp", 127, 64, 72, 72, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/pal8v5.bmp", 127, 64, 72, 72, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/good/rgb16-565.bmp", 127, 64, 72, 72, 8, 3, kRgbBitmap},
        CorpusCase{"bmpsuite/good/rgb24.bmp", 127, 64, 72, 72, 8, 3, kRgbBitmap},
        CorpusCase{"bmpsuite/good/rgb32bf.bmp", 127, 64, 72, 72, 8, 4, kRgbBitmap},
        CorpusCase{"bmpsuite/questionable/pal8offs.bmp", 127, 64, 72, 72, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/questionable/pal8os2v2-16.bmp", 127, 64, 96, 96, 8, 1, kRgbBitmap},
        CorpusCase{"bmpsuite/questionable/rgb24largepal.bmp", 127, 64, 72, 72, 8, 3, kRgbBitmap},
        CorpusCase{"bmpsuite/questionable/rgba32.bmp", 127, 64, 72, 72, 8, 4, kRgbBitmap},
        CorpusCase{"pillow/bmp/hopper.bmp", 128, 128, 96, 96, 8, 3, kRgbBitmap},
        CorpusCase{"pillow/bmp/hopper_rle8.bmp", 128, 128, 96, 96, 8, 1, kRgbBitmap},
        CorpusCase{"pillow/bmp/hopper_rle8_grayscale.bmp", 256, 10, 96, 96, 8, 1, kGreyBitmap}));

// Every BMP of the corpus: valid files decode to the size their parameters give; the others
// decode the same way or are refused, and never bring the process down.
TEST(BmpReader, EveryCorpusFileReadsOrFailsCleanly) {
  if (!std::filesystem::exists(CorpusDir() / "bmpsuite")) {
    GTEST_SKIP() << "corpus not present";
  }
  int valid = 0;
  for (const testing::SweptFile& file : testing::SweepCorpusFolders(
           {"bmpsuite/good", "bmpsuite/questionable", "bmpsuite/bad", "pillow/bmp"})) {
    // Only files under good must read; the others count as passing whether they read or are
    // refused.
    if (file.folder == "bmpsuite/good") {
      EXPECT_TRUE(file.imageRead) << file.path;
      ++valid;
    }
  }
  // Keeps an empty sweep from passing with nothing checked.
  EXPECT_GT(valid, 0);
}

}  // namespace
}  // namespace pagefold
