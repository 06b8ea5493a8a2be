#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/little_endian.h"
#include "support/reader_checks.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusPath;
using testing::Le16;
using testing::Le32;
using testing::ReadFileBytes;
using testing::ReadImageBytes;
using testing::ReadOutcome;
using testing::RgbSamplesOf;

constexpr std::uint32_t kIcon = 1;
constexpr std::uint32_t kCursor = 2;

// An icon or cursor file around the given images. The directory's own size and bit fields are
// left 0, as many writers do; the reader takes them from the images.
std::string MakeIconFile(std::uint32_t type, const std::vector<std::string>& images) {
  std::string file;
  file += Le16(0);
  file += Le16(type);
  file += Le16(static_cast<std::uint32_t>(images.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const std::string& image : images) {
    file += std::string(4, '\0');  // width, height, colours, reserved
    file += Le16(1);               // planes, or the hot spot of a cursor
    file += Le16(0);               // bits, or the hot spot of a cursor
    file += Le32(static_cast<std::uint32_t>(image.size()));
    file += Le32(offset);
    offset += static_cast<std::uint32_t>(image.size());
  }
  for (const std::string& image : images) {
    file += image;
  }
  return file;
}

// A DIB icon image: a 40-byte header with twice the height, the palette, the XOR rows and the
// AND mask rows, both bottom-up as the test gives them.
std::string MakeDibImage(std::int32_t width, std::int32_t height, std::uint32_t bits,
                         const std::vector<std::uint32_t>& palette, const std::string& xorRows,
                         const std::string& andRows) {
  std::string image;
  image += Le32(40);
  image += Le32(static_cast<std::uint32_t>(width));
  image += Le32(static_cast<std::uint32_t>(2 * height));
  image += Le16(1);
  image += Le16(bits);
  image += Le32(0);
  image += Le32(static_cast<std::uint32_t>(xorRows.size() + andRows.size()));
  image += std::string(16, '\0');
  for (const std::uint32_t colour : palette) {
    image += Le32(colour);  // 0x00RRGGBB stored as B, G, R, 0
  }
  return image + xorRows + andRows;
}

// Rows of 1-bit data padded to 4 bytes, from bit patterns written top row first.
std::string OneBitRowsBottomUp(const std::vector<std::string>& topFirst) {
  std::string rows;
  for (auto row = topFirst.rbegin(); row != topFirst.rend(); ++row) {
    std::string packed(4, '\0');
    for (std::size_t x = 0; x < row->size(); ++x) {
      if ((*row)[x] == '1') {
        packed[x / 8] = static_cast<char>(packed[x / 8] | (0x80 >> (x % 8)));
      }
    }
    rows += packed;
  }
  return rows;
}

std::string BlankDib(std::int32_t size, std::uint32_t bits) {
  const std::int64_t rowBytes = (size * bits + 31) / 32 * 4;
  const std::vector<std::uint32_t> palette(bits <= 8 ? 1u << bits : 0, 0x00FFFFFF);
  return MakeDibImage(size, size, bits, palette, std::string(rowBytes * size, '\0'),
                      std::string(4 * size, '\0'));
}

ReadOutcome ReadBytes(const std::string& bytes, const char* name = "image.ico") {
  return ReadImageBytes(bytes, name);
}

TEST(IcoReader, ChoosesTheLargestImageAndOfEqualSizeTheDeepest) {
  const ReadOutcome read = ReadBytes(
      MakeIconFile(kIcon, {BlankDib(16, 8), BlankDib(32, 1), BlankDib(32, 4), BlankDib(24, 32)}));
  ASSERT_TRUE(read.info);
  EXPECT_EQ(read.info->Format, ImageFormat::Ico);
  EXPECT_EQ(read.info->Width, 32);
  EXPECT_EQ(read.info->Height, 32);
  EXPECT_EQ(read.info->BitsPerSample, 4);
  EXPECT_EQ(read.info->SamplesPerPixel, 1);
  EXPECT_EQ(read.info->ImageCount, 1);
  EXPECT_EQ(read.info->DpiX, 96);
  ASSERT_TRUE(read.image);
  EXPECT_EQ(WidthOf(read.image->bitmap), 32);
  EXPECT_EQ(read.image->info.BitsPerSample, 4);
}

TEST(IcoReader, OneBitImageWithMaskIsBilevelAndMaskedPixelsWhite) {
  // XOR: 1 = white in a black-first palette. AND: the right half of the top row is transparent.
  const std::string xorRows = OneBitRowsBottomUp({"0000", "0101"});
  const std::string andRows = OneBitRowsBottomUp({"0011", "0000"});
  const ReadOutcome read = ReadBytes(
      MakeIconFile(kIcon, {MakeDibImage(4, 2, 1, {0x000000, 0xFFFFFF}, xorRows, andRows)}));
  ASSERT_TRUE(read.image);
  EXPECT_EQ(read.image->info.BitsPerSample, 1);
  EXPECT_EQ(read.image->info.SamplesPerPixel, 1);
  const auto* bilevel = std::get_if<BilevelBitmap>(&read.image->bitmap);
  ASSERT_NE(bilevel, nullptr);
  const std::vector<std::string> black = {"1100", "1010"};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(bilevel->IsBlack(x, y), black[y][x] == '1') << x << "," << y;
    }
  }
}

TEST(IcoReader, ThirtyTwoBitAlphaWinsOverTheMask) {
  // Opaque red, then a clear pixel; the mask would hide the red one but alpha decides.
  const std::string xorRows = std::string("\x00\x00\xFF\xFF\x00\xFF\x00\x00", 8);
  const std::string andRows = OneBitRowsBottomUp({"10"});
  const ReadOutcome read =
      ReadBytes(MakeIconFile(kIcon, {MakeDibImage(2, 1, 32, {}, xorRows, andRows)}));
  ASSERT_TRUE(read.image);
  EXPECT_EQ(read.image->info.BitsPerSample, 8);
  EXPECT_EQ(read.image->info.SamplesPerPixel, 4);
  EXPECT_EQ(RgbSamplesOf(read.image->bitmap),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255}));
}

TEST(IcoReader, ThirtyTwoBitWithoutAlphaFollowsTheMask) {
  const std::string xorRows = std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
  const std::string andRows = OneBitRowsBottomUp({"01"});
  const ReadOutcome read =
      ReadBytes(MakeIconFile(kCursor, {MakeDibImage(2, 1, 32, {}, xorRows, andRows)}), "a.cur");
  ASSERT_TRUE(read.image);
  EXPECT_EQ(read.info->Format, ImageFormat::Cur);
  EXPECT_EQ(RgbSamplesOf(read.image->bitmap),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 255}));
}

TEST(IcoReader, PngImageIsDecodedAsThePngFileItself) {
  const std::string pngPath = CorpusPath("pngsuite/basn2c08.png");
  if (!std::filesystem::exists(pngPath)) {
    GTEST_SKIP() << "corpus not present";
  }
  const std::string png = ReadFileBytes(pngPath);
  const ReadOutcome read = ReadBytes(MakeIconFile(kIcon, {BlankDib(16, 8), png}));
  ASSERT_TRUE(read.info);
  EXPECT_EQ(read.info->Width, 32);
  EXPECT_EQ(read.info->BitsPerSample, 8);
  EXPECT_EQ(read.info->SamplesPerPixel, 3);
  ASSERT_TRUE(read.image);
  const auto direct = DecodeImage(pngPath, 0);
  ASSERT_TRUE(direct);
  EXPECT_EQ(RgbSamplesOf(read.image->bitmap), RgbSamplesOf(direct->bitmap));
}

std::vector<testing::RefusalCase> BadCases() {
  std::vector<testing::RefusalCase> cases;
  cases.push_back({"NoEntries", MakeIconFile(kIcon, {}), false});
  std::string directoryCut = MakeIconFile(kIcon, {BlankDib(16, 8), BlankDib(16, 8)});
  directoryCut.resize(20);
  cases.push_back({"DirectoryCutShort", directoryCut, false});
  std::string offsetBeyond = MakeIconFile(kIcon, {BlankDib(16, 8)});
  offsetBeyond[19] = '\x7F';  // the entry's offset grows by 0x7F00
  cases.push_back({"OffsetBeyondFile", offsetBeyond, false});
  std::string huge = BlankDib(16, 8);
  huge[4] = '\xFF';  // width 0x00FF00FF
  huge[6] = '\xFF';
  cases.push_back({"HugeImage", MakeIconFile(kIcon, {huge}), false});
  // The directory promises more bytes than the file holds.
  std::string fileCut = MakeIconFile(kIcon, {BlankDib(16, 8)});
  fileCut.resize(6 + 16 + 40 + 1024 + 100);
  cases.push_back({"EntryBeyondFileEnd", fileCut, false});
  return cases;
}

class IcoRefusal : public ::testing::TestWithParam<testing::RefusalCase> {};

TEST_P(IcoRefusal, FailsCleanly) {
  const ReadOutcome read = ReadBytes(GetParam().bytes);
  EXPECT_EQ(read.info.has_value(), GetParam().infoReadable);
  EXPECT_FALSE(read.image.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, IcoRefusal, ::testing::ValuesIn(BadCases()), testing::ParamName());

TEST(IcoReader, TruncatedXorImageOfAnIntactEntryFailsOnlyToDecode) {
  // The entry's size covers the header and palette but not all pixel rows.
  std::string image = BlankDib(16, 8);
  image.resize(40 + 1024 + 100);
  const ReadOutcome read = ReadBytes(MakeIconFile(kIcon, {image}));
  ASSERT_TRUE(read.info);
  EXPECT_EQ(read.info->Width, 16);
  EXPECT_FALSE(read.image);
}

}  // namespace
}  // namespace pagefold
