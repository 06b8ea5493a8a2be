/*
 * Tests the TGA reader on files assembled byte by byte with MakeTga, so each feature is isolated:
 * origin bits, run-length packets that cross rows, colour maps with an offset and an image id,
 * alpha in 16- and 32-bit pixels, and grey with alpha. BadCases derives damaged files from one
 * valid 4 × 4 spec. Corpus rows compare layout and pixels with ImageMagick and skip when files or
 * convert are absent.
 */
#include <gtest/gtest.h>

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
using testing::GreySamplesOf;
using testing::HaveProgram;
using testing::Le16;
using testing::ReadImageBytes;
using testing::RgbSamplesOf;

// Image types of the header.
constexpr int kMapped = 1;
constexpr int kTrueColour = 2;
constexpr int kGrey = 3;
// Run-length true colour is therefore type 10, and run-length mapped is type 9.
constexpr int kRunLength = 8;  // added to the type

// Descriptor bits: rows from the top, pixels from the right.
constexpr int kTopDown = 0x20;
constexpr int kRightToLeft = 0x10;

// The defaults give one 24-bit true-colour pixel, top-down, with no id and no map. The header's
// map flag follows mapEntries alone, so map bytes with mapEntries 0 are not declared.
struct TgaSpec {
  int type = kTrueColour;
  int depth = 24;
  int width = 1;
  int height = 1;
  int descriptor = kTopDown;
  std::string id;
  int mapFirst = 0;
  int mapEntryBits = 0;
  std::string map;  // colour map entries as stored
  int mapEntries = 0;
  std::string pixels;  // as stored, coded or not
};

// Writes the 18-byte header in field order: id length, map flag, type, first map index, map length
// and entry size, x and y origin (both zero), width, height, depth and descriptor. Id, map and
// pixels follow directly with no padding. Byte fields take only the low 8 bits of their value.
std::string MakeTga(const TgaSpec& layout) {
  std::string file;
  file += static_cast<char>(layout.id.size());
  file += static_cast<char>(layout.mapEntries > 0 ? 1 : 0);
  file += static_cast<char>(layout.type);
  file += Le16(static_cast<std::uint32_t>(layout.mapFirst));
  file += Le16(static_cast<std::uint32_t>(layout.mapEntries));
  file += static_cast<char>(layout.mapEntryBits);
  file += Le16(0);
  file += Le16(0);
  file += Le16(static_cast<std::uint32_t>(layout.width));
  file += Le16(static_cast<std::uint32_t>(layout.height));
  file += static_cast<char>(layout.depth);
  file += static_cast<char>(layout.descriptor);
  return file + layout.id + layout.map + layout.pixels;
}

// Keeps only the decode half of ReadImageBytes and names the bytes image.tga.
std::optional<DecodedImage> Decode(const std::string& bytes) {
  return ReadImageBytes(bytes, "image.tga").image;
}

struct OrientationCase {
  int descriptor;      // origin bits
  std::string stored;  // 2 x 2 grey pixels in stored order
};

class TgaOrientation : public ::testing::TestWithParam<OrientationCase> {};

// Each row stores the same 1 2 / 3 4 image from a different origin. With descriptor 0 the bottom
// row comes first (3 4, then 1 2), right-to-left reverses each row, and both bits together reverse
// the whole sequence.
TEST_P(TgaOrientation, EveryOriginGivesTheSameImage) {
  // The image, top row first: 1 2 / 3 4.
  TgaSpec layout;
  layout.type = kGrey;
  layout.depth = 8;
  layout.width = 2;
  layout.height = 2;
  layout.descriptor = GetParam().descriptor;
  layout.pixels = GetParam().stored;
  const auto image = Decode(MakeTga(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(GreySamplesOf(image->bitmap), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Origins, TgaOrientation,
                         ::testing::Values(OrientationCase{0, "\x03\x04\x01\x02"},
                                           OrientationCase{kTopDown, "\x01\x02\x03\x04"},
                                           OrientationCase{kRightToLeft, "\x04\x03\x02\x01"},
                                           OrientationCase{kTopDown | kRightToLeft,
                                                           "\x02\x01\x04\x03"}));

// 0x83 has its top bit set, making it a repeat packet of 3 + 1 = 4 pixels of BGR 01 02 03. That
// fills row 0 and the first pixel of row 1. 0x01 is a raw packet of 2 pixels. The run must carry
// over the row end, and BGR must come out as RGB 3 2 1.
TEST(TgaReader, RunLengthPacketsMayCrossRows) {
  // 3 x 2 BGR, top-down: a repeat packet of 4 pixels, then a raw packet of 2.
  TgaSpec layout;
  layout.type = kTrueColour + kRunLength;
  layout.width = 3;
  layout.height = 2;
  layout.pixels = std::string(
      "\x83\x01\x02\x03"
      "\x01\x04\x05\x06\x07\x08\x09",
      11);
  const auto image = Decode(MakeTga(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(RgbSamplesOf(image->bitmap), (std::vector<std::uint8_t>{3, 2, 1, 3, 2, 1, 3, 2, 1,  //
                                                                    3, 2, 1, 6, 5, 4, 9, 8, 7}));
  EXPECT_EQ(image->info.BitsPerSample, 8);
  EXPECT_EQ(image->info.SamplesPerPixel, 3);
}

// 0x7C00 sets all five red bits and 0x03E0 all five green bits, stored little-endian. With
// mapFirst 2 they serve indexes 2 and 3. The 14-byte id sits between header and map, so the reader
// must skip it by its length byte. The page reports 8 bits and 1 sample, meaning indexes rather
// than colours.
TEST(TgaReader, ColourMapStartsAtItsFirstIndexAndSkipsTheImageId) {
  // Map entries 5-5-5 for indexes 2 and 3; index 0 lies before the map and reads black.
  TgaSpec layout;
  layout.type = kMapped;
  layout.depth = 8;
  layout.width = 3;
  layout.id = "made by a test";
  layout.mapFirst = 2;
  layout.mapEntries = 2;
  layout.mapEntryBits = 16;
  layout.map = std::string("\x00\x7C\xE0\x03", 4);  // red, green
  layout.pixels = std::string("\x02\x03\x00", 3);
  const auto image = Decode(MakeTga(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.BitsPerSample, 8);
  EXPECT_EQ(image->info.SamplesPerPixel, 1);
  EXPECT_EQ(RgbSamplesOf(image->bitmap),
            (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 0}));
}

// Both map entries have equal R, G and B, so a mapped type still yields a grey bitmap. Packet 0x01
// is raw with 2 indexes, 1 then 0.
TEST(TgaReader, GreyColourMapDecodesToGrey) {
  TgaSpec layout;
  layout.type = kMapped + kRunLength;
  layout.depth = 8;
  layout.width = 2;
  layout.mapEntries = 2;
  layout.mapEntryBits = 24;
  layout.map = std::string("\x10\x10\x10\x80\x80\x80", 6);
  layout.pixels = std::string("\x01\x01\x00", 3);  // raw packet: indexes 1, 0
  const auto image = Decode(MakeTga(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(GreySamplesOf(image->bitmap), (std::vector<std::uint8_t>{0x80, 0x10}));
}

// Descriptor low bits 8 declare 8 alpha bits. BGRA 00 00 FF FF is opaque red, and the clear pixel
// comes out white.
TEST(TgaReader, ThirtyTwoBitAlphaIsCompositedUnlessAllZero) {
  TgaSpec layout;
  layout.depth = 32;
  layout.width = 2;
  layout.descriptor = kTopDown | 8;
  layout.pixels = std::string(
      "\x00\x00\xFF\xFF"
      "\x00\x00\x00\x00",
      8);  // opaque red, clear
  const auto image = Decode(MakeTga(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.SamplesPerPixel, 4);
  EXPECT_EQ(RgbSamplesOf(image->bitmap), (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255}));

  // Writers that ignore alpha leave it 0 everywhere: the colours stand as they are.
  layout.pixels = std::string(
      "\x00\x00\xFF\x00"
      "\x10\x20\x30\x00",
      8);
  // Alpha is 0 in every pixel, so it is ignored: BGR 10 20 30 reads as RGB 0x30 0x20 0x10 rather
  // than white.
  const auto opaque = Decode(MakeTga(layout));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(RgbSamplesOf(opaque->bitmap), (std::vector<std::uint8_t>{255, 0, 0, 0x30, 0x20, 0x10}));
}

// Pixels are 5-5-5 with a top attribute bit. Little-endian 0x801F and 0x001F are both pure blue,
// with the bit set and clear. Without declared alpha bits the bit is ignored and 3 samples are
// reported.
TEST(TgaReader, SixteenBitAttributeBitIsAlphaOnlyWhenDeclared) {
  TgaSpec layout;
  layout.depth = 16;
  layout.width = 2;
  layout.pixels = std::string("\x1F\x80\x1F\x00", 4);  // blue with the attribute bit set, clear
  const auto undeclared = Decode(MakeTga(layout));
  ASSERT_TRUE(undeclared);
  EXPECT_EQ(RgbSamplesOf(undeclared->bitmap), (std::vector<std::uint8_t>{0, 0, 255, 0, 0, 255}));
  EXPECT_EQ(undeclared->info.SamplesPerPixel, 3);

  // One alpha bit declared: the pixel whose bit is clear becomes transparent and turns white.
  layout.descriptor = kTopDown | 1;
  const auto declared = Decode(MakeTga(layout));
  ASSERT_TRUE(declared);
  EXPECT_EQ(RgbSamplesOf(declared->bitmap), (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255}));
}

// Grey 0x40 with alpha 0xFF stays 0x40, and alpha 0 turns white. The layout is 8 bits and 2
// samples, and the default 96 dpi is expected.
TEST(TgaReader, GreyWithAlphaReportsTwoSamplesAndDecodesToGrey) {
  TgaSpec layout;
  layout.type = kGrey;
  layout.depth = 16;
  layout.width = 2;
  layout.descriptor = kTopDown | 8;
  layout.pixels = std::string("\x40\xFF\x40\x00", 4);
  const auto image = Decode(MakeTga(layout));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->info.BitsPerSample, 8);
  EXPECT_EQ(image->info.SamplesPerPixel, 2);
  EXPECT_EQ(GreySamplesOf(image->bitmap), (std::vector<std::uint8_t>{0x40, 255}));
  EXPECT_EQ(image->info.DpiX, 96);
  EXPECT_EQ(image->info.DpiY, 96);
}

// valid holds 4 × 4 × 3 = 48 pixel bytes. Each case copies it, applies one change, and records
// whether the header should still read as TGA. 0x8F asks for a run of 16 pixels but gives 2 of its
// 3 colour bytes. 256 entries of 24 bits need 768 map bytes, but only 30 are given. 65535 squared
// is about 4.3e9 pixels.
std::vector<testing::RefusalCase> BadCases() {
  TgaSpec valid;
  valid.width = 4;
  valid.height = 4;
  valid.pixels = std::string(48, '\x11');
  std::vector<testing::RefusalCase> cases;
  // change receives a copy, so one case's edit never leaks into the next.
  const auto with = [&](const char* name, bool infoReadable, auto change) {
    TgaSpec layout = valid;
    change(layout);
    cases.push_back({name, MakeTga(layout), infoReadable});
  };
  with("HeaderOnly", true, [](TgaSpec& s) { s.pixels.clear(); });
  with("RawDataTruncated", true, [](TgaSpec& s) { s.pixels.resize(40); });
  with("RunLengthDataTruncated", true, [](TgaSpec& s) {
    s.type += kRunLength;
    s.pixels = std::string("\x8F\x01\x02", 3);
  });
  with("ZeroWidth", false, [](TgaSpec& s) { s.width = 0; });
  with("HugeSize", false, [](TgaSpec& s) { s.width = s.height = 65535; });
  with("MappedWithoutMap", false, [](TgaSpec& s) {
    s.type = kMapped;
    s.depth = 8;
  });
  with("ColourMapCutShort", true, [](TgaSpec& s) {
    s.type = kMapped;
    s.depth = 8;
    s.mapEntries = 256;
    s.mapEntryBits = 24;
    s.map = std::string(30, '\x01');
    s.pixels.clear();
  });
  return cases;
}

class TgaRefusal : public ::testing::TestWithParam<testing::RefusalCase> {};

TEST_P(TgaRefusal, FailsCleanly) {
  const testing::ReadOutcome read = ReadImageBytes(GetParam().bytes, "image.tga");
  // A header too broken to be recognised as TGA at all reads as an unknown format.
  EXPECT_EQ(read.info && read.info->Format == ImageFormat::Tga, GetParam().infoReadable);
  EXPECT_FALSE(read.image.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, TgaRefusal, ::testing::ValuesIn(BadCases()), testing::ParamName());

// samples counts 8-bit channels as stored, so pillow's 16-bit rgba16 file reports 3.
struct CorpusCase {
  const char* file;  // below the corpus folder
  std::int32_t width;
  std::int32_t height;
  std::int32_t samples;  // samples per pixel as stored (8 bits each)
  bool compare;          // ImageMagick reads it correctly (it misreads 16-bit grey)
};

class TgaCorpus : public ::testing::TestWithParam<CorpusCase> {};

// -auto-orient makes ImageMagick apply the origin bits too, so both sides compare top row first
// whatever the stored order.
TEST_P(TgaCorpus, ReadsLayoutAndDecodesAsImageMagickDoes) {
  const CorpusCase& c = GetParam();
  const std::string path = CorpusPath(c.file);
  if (!std::filesystem::exists(path)) {
    GTEST_SKIP() << "corpus not present";
  }
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Tga);
  EXPECT_EQ(info->Width, c.width);
  EXPECT_EQ(info->Height, c.height);
  EXPECT_EQ(info->BitsPerSample, 8);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  if (!c.compare || !HaveProgram("convert")) {
    return;
  }
  // Within 1: rounding of alpha compositing.
  testing::ExpectMagickAgrees(path, image->bitmap, 1, {"-auto-orient"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, TgaCorpus,
    ::testing::Values(CorpusCase{"pillow/tga/200x32_l_bl_raw.tga", 200, 32, 1, true},
                      CorpusCase{"pillow/tga/200x32_l_tl_rle.tga", 200, 32, 1, true},
                      CorpusCase{"pillow/tga/200x32_p_bl_rle.tga", 200, 32, 1, true},
                      CorpusCase{"pillow/tga/200x32_rgb_bl_rle.tga", 200, 32, 3, true},
                      CorpusCase{"pillow/tga/200x32_rgb_tl_raw.tga", 200, 32, 3, true},
                      CorpusCase{"pillow/tga/200x32_rgba_tl_rle.tga", 200, 32, 4, true},
                      CorpusCase{"pillow/tga/la.tga", 64, 64, 2, false},
                      CorpusCase{"pillow/tga/p_16.tga", 128, 128, 1, true},
                      CorpusCase{"pillow/tga/rgb32rle_top_right.tga", 199, 199, 4, true},
                      CorpusCase{"pillow/tga/rgba16.tga", 2, 1, 3, true},
                      CorpusCase{"pillow/tga/tga_id_field.tga", 100, 100, 3, true}));

TEST(TgaReader, EveryCorpusFileReadsOrFailsCleanly) {
  if (!std::filesystem::exists(CorpusDir() / "pillow/tga")) {
    GTEST_SKIP() << "corpus not present";
  }
  // The threshold is the 11 files listed in TgaCorpus.
  EXPECT_GE(testing::ReadBothWays(testing::SweepCorpusFolders({"pillow/tga"})), 11);
}

}  // namespace
}  // namespace pagefold
