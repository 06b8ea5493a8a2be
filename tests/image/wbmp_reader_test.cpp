/*
 * Tests the WBMP reader against files built in code. MultiByte encodes the header integers,
 * MakeWbmp packs rows with set bits meaning white, and Pattern supplies the pixels. The decoded
 * bitmap is compared pixel by pixel with the source rows and with ImageMagick's decoding. Damaged
 * headers and data must yield no image, and a header is only expected to read in some cases.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_reader.h"
#include "support/reader_checks.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::HaveProgram;
using testing::ReadImageBytes;
using testing::RefusalCase;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// A WBMP multi-byte integer: 7 bits a byte, most significant first, continuation in the top bit.
std::string MultiByte(std::uint32_t value) {
  // Worked example: 200 gives a low byte of 0x48, then 200 >> 7 = 1 is put in front as 0x81, so
  // the bytes are 0x81 0x48.
  std::string bytes(1, static_cast<char>(value & 0x7F));
  for (value >>= 7; value != 0; value >>= 7) {
    bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  }
  return bytes;
}

// A type 0 WBMP from rows written as '1' (black) and '0' (white); the file stores the opposite.
std::string MakeWbmp(const std::vector<std::string>& blackRows) {
  // The width is taken from the first row, so every row is expected to have that same length.
  const auto width = static_cast<std::uint32_t>(blackRows.front().size());
  std::string file = std::string(2, '\0') + MultiByte(width) +
                     MultiByte(static_cast<std::uint32_t>(blackRows.size()));
  for (const std::string& row : blackRows) {
    // Each row is padded to whole bytes and starts all white (set bits). Only the pixels that are
    // black get their bit cleared, most significant bit first.
    std::string packed((width + 7) / 8, '\xFF');
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (row[x] == '1') {
        packed[x / 8] = static_cast<char>(packed[x / 8] & ~(0x80 >> (x % 8)));
      }
    }
    file += packed;
  }
  return file;
}

std::vector<std::string> Pattern(std::size_t width, std::size_t height) {
  std::vector<std::string> rows;
  for (std::size_t y = 0; y < height; ++y) {
    std::string row;
    for (std::size_t x = 0; x < width; ++x) {
      // A pixel is black when (3x + 5y) is divisible by 7 or it lies on the diagonal, so (0,0) and
      // (7,0) are black.
      row += (x * 3 + y * 5) % 7 == 0 || x == y ? '1' : '0';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(WbmpReader, DecodesSetBitsAsWhiteWithMultiByteWidth) {
  const std::vector<std::string> rows = Pattern(200, 3);  // 200 takes two bytes
  const ScopedTempDir dir;
  const std::string path = dir.File("image.wbmp");
  WriteFileBytes(path, MakeWbmp(rows));
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Wbmp);
  EXPECT_EQ(info->Width, 200);
  EXPECT_EQ(info->Height, 3);
  EXPECT_EQ(info->BitsPerSample, 1);
  EXPECT_EQ(info->SamplesPerPixel, 1);
  // The file built here stores no resolution, so 96 is what the reader reports by itself.
  EXPECT_EQ(info->DpiX, 96);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  const auto& bilevel = std::get<BilevelBitmap>(image->bitmap);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 200; ++x) {
      // A black source pixel ('1') was written as a cleared bit. Matching IsBlack here therefore
      // confirms that set bits decode as white.
      ASSERT_EQ(bilevel.IsBlack(x, y), rows[y][x] == '1') << x << "," << y;
    }
  }
}

TEST(WbmpReader, AgreesWithImageMagick) {
  // The test is skipped rather than failed when convert is absent.
  if (!HaveProgram("convert")) {
    GTEST_SKIP() << "ImageMagick not installed";
  }
  const ScopedTempDir dir;
  const std::string path = dir.File("image.wbmp");
  WriteFileBytes(path, MakeWbmp(Pattern(13, 5)));
  const std::vector<std::uint8_t> theirs = testing::MagickSamples(path, "gray");
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  const auto& bilevel = std::get<BilevelBitmap>(image->bitmap);
  ASSERT_EQ(theirs.size(), 13u * 5u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 13; ++x) {
      // ImageMagick gives 0 for black in its 8-bit grey output.
      EXPECT_EQ(bilevel.IsBlack(x, y), theirs[y * 13 + x] == 0) << x << "," << y;
    }
  }
}

class WbmpRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WbmpRefusal, FailsCleanly) {
  const testing::ReadOutcome read = ReadImageBytes(GetParam().bytes, "image.wbmp");
  EXPECT_EQ(read.info.has_value(), GetParam().infoReadable);
  EXPECT_FALSE(read.image.has_value());
}

// In DataTruncated, a 20 by 4 file has a 4-byte header and 3-byte rows, 16 bytes in all. Cutting
// it to 10 bytes keeps the header and two rows, so the info reads but decoding fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, WbmpRefusal,
    ::testing::Values(RefusalCase{"DataTruncated", MakeWbmp(Pattern(20, 4)).substr(0, 10), true},
                      RefusalCase{"ZeroHeight", std::string("\0\0\x05\0", 4), false},
                      RefusalCase{"HugeWidth", std::string("\0\0\x87\xFF\xFF\x7F\x01", 7), false},
                      RefusalCase{"IntegerTooLong",
                                  std::string("\0\0\x81\x81\x81\x81\x81\x01\x01", 9), false},
                      RefusalCase{"HeaderCutShort", std::string("\0\0\x81\x81", 4), false}),
    testing::ParamName());

}  // namespace
}  // namespace pagefold
