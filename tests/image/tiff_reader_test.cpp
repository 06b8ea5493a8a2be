/*
 * Tests the TIFF reader mostly on files written byte by byte by TiffBuilder, so every tag is known
 * exactly. The suites cover layout and colour conversion by photometric type, resolution tags,
 * page counting and a directory loop, bilevel pages recoded by tiffcp, corpus pages against
 * ImageMagick, and damaged or oversized files. TiffPage describes one uncompressed single-strip
 * page. Page, Sized, WithColourMap and WithAlpha return altered copies, and WritePages writes a
 * list of pages to a temporary file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/image_reader.h"
#include "support/bitmap_fixtures.h"
#include "support/little_endian.h"
#include "support/reference_decoding.h"
#include "support/test_names.h"
#include "support/test_support.h"

namespace pagefold {
namespace {

using testing::CorpusPath;
using testing::Le16;
using testing::Le32;
using testing::ReadFileBytes;
using testing::RunOrThrow;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// TIFF 6.0 field types and tags used by the fixtures.
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kFloat = 11;

// A resolution field written as a rational or, to carry NaN, as a float.
struct ResolutionValue {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 1;
  // When set, it replaces the rational parts, which are then ignored.
  std::optional<float> asFloat;
};

// The denominator defaults to 1, so Rational(300) stands for 300/1.
ResolutionValue Rational(std::uint32_t numerator, std::uint32_t denominator = 1) {
  ResolutionValue value;
  value.numerator = numerator;
  value.denominator = denominator;
  return value;
}

ResolutionValue FloatValue(float number) {
  ResolutionValue value;
  value.asFloat = number;
  return value;
}

// One uncompressed single-strip page.
struct TiffPage {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t photometric = 1;         // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette, 5 CMYK
  std::string pixels;                    // packed rows
  std::vector<std::uint16_t> colourMap;  // all reds, then greens, then blues
  std::optional<std::uint16_t> extraSample;  // 2: unassociated alpha
  std::optional<ResolutionValue> xResolution;
  std::optional<ResolutionValue> yResolution;
  std::optional<std::uint16_t> resolutionUnit;
};

// Writes little-endian TIFF files: data first, then each page's directory.
class TiffBuilder {
 public:
  // Little-endian marker, 42, then a zero first-directory offset at byte 4. The first
  // WriteDirectory call overwrites it.
  TiffBuilder() : bytes_("II\x2A\0\0\0\0\0", 8) {}

  // Pixels are appended first so their offset is known for StripOffsets. Tags are added in
  // ascending order, as TIFF requires, and the directory keeps that order. One strip covers the
  // page (RowsPerStrip equals height), compression is 1 (none), and BitsPerSample repeats once per
  // sample.
  void AddPage(const TiffPage& page) {
    std::vector<Entry> entries;
    const auto add = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                         std::string value) {
      entries.push_back({tag, type, count, value});
    };
    const std::uint32_t stripOffset = Append(page.pixels);
    add(256, kLong, 1, Le32(page.width));
    add(257, kLong, 1, Le32(page.height));
    std::string bits;
    for (int i = 0; i < page.samplesPerPixel; ++i) {
      bits += Le16(page.bitsPerSample);
    }
    add(258, kShort, page.samplesPerPixel, bits);
    add(259, kShort, 1, Le16(1));
    add(262, kShort, 1, Le16(page.photometric));
    add(273, kLong, 1, Le32(stripOffset));
    add(277, kShort, 1, Le16(page.samplesPerPixel));
    add(278, kLong, 1, Le32(page.height));
    add(279, kLong, 1, Le32(static_cast<std::uint32_t>(page.pixels.size())));
    AddResolution(282, page.xResolution, add);
    AddResolution(283, page.yResolution, add);
    if (page.resolutionUnit) {
      add(296, kShort, 1, Le16(*page.resolutionUnit));
    }
    if (!page.colourMap.empty()) {
      std::string map;
      for (std::uint16_t value : page.colourMap) {
        map += Le16(value);
      }
      add(320, kShort, static_cast<std::uint32_t>(page.colourMap.size()), map);
    }
    if (page.extraSample) {
      add(338, kShort, 1, Le16(*page.extraSample));
    }
    WriteDirectory(entries);
  }

  // The last page's "next directory" offset pointing back at page `target`.
  void LoopLastPageTo(std::size_t target) {
    // Overwrites the zero next-offset of the last directory with directory target's offset. target
    // must name a page already added.
    std::memcpy(bytes_.data() + nextFields_.back(), Le32(directories_[target]).data(), 4);
  }

  const std::string& Bytes() const { return bytes_; }

 private:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::string value;
  };

  // A float's bit pattern is copied into a 32-bit word so NaN survives. A rational takes 8 bytes,
  // so WriteDirectory stores it out of line.
  template <typename Add>
  static void AddResolution(std::uint16_t tag, const std::optional<ResolutionValue>& value,
                            Add&& add) {
    if (!value) {
      return;
    }
    if (value->asFloat) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &*value->asFloat, 4);
      add(tag, kFloat, 1, Le32(bits));
    } else {
      add(tag, kRational, 1, Le32(value->numerator) + Le32(value->denominator));
    }
  }

  // Pads to an even offset first, because TIFF offsets are word-aligned. Strips, out-of-line
  // values and directories all go through here.
  std::uint32_t Append(std::string_view data) {
    if (bytes_.size() % 2 != 0) {
      bytes_ += '\0';  // word alignment
    }
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_ += data;
    return offset;
  }

  // Values over 4 bytes are appended and replaced by their offset, and shorter ones are
  // zero-padded to 4. A directory is a 2-byte count, 12 bytes per entry and a 4-byte next-offset.
  // The previous next-offset, or the header's at byte 4, is patched to point here. For 9 entries
  // the size is 2 + 108 + 4 = 114, so this directory's own next-offset lies at offset + 110.
  void WriteDirectory(std::vector<Entry>& entries) {
    for (Entry& entry : entries) {
      if (entry.value.size() > 4) {
        entry.value = Le32(Append(entry.value));
      }
      entry.value.resize(4, '\0');
    }
    std::string directory = Le16(static_cast<std::uint16_t>(entries.size()));
    for (const Entry& entry : entries) {
      directory += Le16(entry.tag) + Le16(entry.type) + Le32(entry.count) + entry.value;
    }
    directory += Le32(0);
    const std::uint32_t offset = Append(directory);
    const std::size_t link = nextFields_.empty() ? 4 : nextFields_.back();
    std::memcpy(bytes_.data() + link, Le32(offset).data(), 4);
    directories_.push_back(offset);
    nextFields_.push_back(offset + directory.size() - 4);
  }

  std::string bytes_;
  // Offset of each page's directory, in page order.
  std::vector<std::uint32_t> directories_;
  // Position of each directory's next-offset field, used to chain the following page or form a
  // loop.
  std::vector<std::size_t> nextFields_;
};

std::string WritePages(const ScopedTempDir& dir, const std::string& name,
                       const std::vector<TiffPage>& pages) {
  TiffBuilder builder;
  for (const TiffPage& page : pages) {
    builder.AddPage(page);
  }
  const std::string path = dir.File(name);
  WriteFileBytes(path, builder.Bytes());
  return path;
}

// Each value is cast to char, so only 0 to 255 are meaningful.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) {
    bytes += static_cast<char>(v);
  }
  return bytes;
}

constexpr std::uint16_t kMinIsWhite = 0;
constexpr std::uint16_t kMinIsBlack = 1;
constexpr std::uint16_t kRgbColour = 2;
constexpr std::uint16_t kPalette = 3;
constexpr std::uint16_t kSeparated = 5;

// A page two pixels wide and one high unless resized.
TiffPage Page(std::uint16_t bits, std::uint16_t samples, std::uint16_t photometric,
              std::string pixels) {
  TiffPage page;
  page.width = 2;
  page.bitsPerSample = bits;
  page.samplesPerPixel = samples;
  page.photometric = photometric;
  page.pixels = std::move(pixels);
  return page;
}

TiffPage Sized(TiffPage page, std::uint32_t width, std::uint32_t height) {
  page.width = width;
  page.height = height;
  return page;
}

TiffPage WithColourMap(TiffPage page, std::vector<std::uint16_t> map) {
  page.colourMap = std::move(map);
  return page;
}

TiffPage WithAlpha(TiffPage page) {
  page.extraSample = 2;  // unassociated alpha
  return page;
}

using testing::BitmapKind;
using testing::kBilevelBitmap;
using testing::kGreyBitmap;
using testing::kRgbBitmap;

struct LayoutCase {
  const char* name;
  TiffPage page;            // two pixels wide, one high
  std::int32_t bits;        // reported BitsPerSample
  std::int32_t samples;     // reported SamplesPerPixel
  BitmapKind kind;          // bitmap that decoding gives
  std::string expectedRgb;  // the two pixels as RGB after decoding (within 1)
};

class TiffLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Each RGB sample may differ by 1, to allow for rounding in conversions such as 16-bit grey or
// CMYK.
TEST_P(TiffLayoutTest, ReportsStoredLayoutAndDecodesPixels) {
  const LayoutCase& c = GetParam();
  ScopedTempDir dir;
  const std::string path = WritePages(dir, "layout.tif", {c.page});

  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Format, ImageFormat::Tiff);
  EXPECT_EQ(info->BitsPerSample, c.bits);
  EXPECT_EQ(info->SamplesPerPixel, c.samples);

  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(testing::KindOf(image->bitmap), c.kind);
  const std::vector<std::uint8_t> rgb = testing::RgbSamplesOf(image->bitmap);
  ASSERT_EQ(rgb.size(), c.expectedRgb.size());
  for (std::size_t i = 0; i < c.expectedRgb.size(); ++i) {
    EXPECT_NEAR(rgb[i], static_cast<std::uint8_t>(c.expectedRgb[i]), 1) << "sample " << i;
  }
}

// Builds 3 × entries zero values in the order reds, greens, blues, then sets one channel of one
// entry to full. PaletteWith(256, 255, 1) sets index 256 + 255, making entry 255 pure green.
std::vector<std::uint16_t> PaletteWith(std::size_t entries, std::size_t entry, int channel) {
  std::vector<std::uint16_t> map(3 * entries, 0);
  map[channel * entries + entry] = 0xFFFF;
  return map;
}

// Grey8MinIsWhite turns 200 into 255 − 200 = 55. Grey16 reads little-endian 0x8000 as 128. Grey4
// byte 0x0F holds 0 and 15, giving 0 and 255. Full cyan ink removes red, giving RGB 0 255 255.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffLayoutTest,
    ::testing::Values(
        // 1-bit: first pixel 1, second 0.
        LayoutCase{"MinIsWhite1", Page(1, 1, kMinIsWhite, Bytes({0x80})), 1, 1, kBilevelBitmap,
                   Bytes({0, 0, 0, 255, 255, 255})},
        LayoutCase{"MinIsBlack1", Page(1, 1, kMinIsBlack, Bytes({0x80})), 1, 1, kBilevelBitmap,
                   Bytes({255, 255, 255, 0, 0, 0})},
        // Entry 0 dark blue (grey level 10: black), entry 1 yellow (grey level 235: white).
        LayoutCase{
            "Palette1",
            WithColourMap(Page(1, 1, kPalette, Bytes({0x80})), {0, 0xFFFF, 0, 0xFFFF, 0x8000, 0}),
            1, 1, kBilevelBitmap, Bytes({255, 255, 255, 0, 0, 0})},
        // Entry 1 red, entry 15 blue.
        LayoutCase{"Palette4",
                   WithColourMap(Page(4, 1, kPalette, Bytes({0x1F})),
                                 [] {
                                   // Blues start at 2 × 16 = 32, so this entry makes index 15
                                   // blue. Byte 0x1F holds index 1 in its high nibble and 15 in
                                   // its low.
                                   std::vector<std::uint16_t> map = PaletteWith(16, 1, 0);
                                   map[32 + 15] = 0xFFFF;
                                   return map;
                                 }()),
                   4, 1, kRgbBitmap, Bytes({255, 0, 0, 0, 0, 255})},
        LayoutCase{"Palette8",
                   WithColourMap(Page(8, 1, kPalette, Bytes({0, 255})), PaletteWith(256, 255, 1)),
                   8, 1, kRgbBitmap, Bytes({0, 0, 0, 0, 255, 0})},
        LayoutCase{"Grey4", Page(4, 1, kMinIsBlack, Bytes({0x0F})), 4, 1, kGreyBitmap,
                   Bytes({0, 0, 0, 255, 255, 255})},
        LayoutCase{"Grey8MinIsWhite", Page(8, 1, kMinIsWhite, Bytes({0, 200})), 8, 1, kGreyBitmap,
                   Bytes({255, 255, 255, 55, 55, 55})},
        LayoutCase{"Grey16", Page(16, 1, kMinIsBlack, Bytes({0, 0x80, 0xFF, 0xFF})), 16, 1,
                   kGreyBitmap, Bytes({128, 128, 128, 255, 255, 255})},
        LayoutCase{"Rgb8", Page(8, 3, kRgbColour, Bytes({10, 20, 30, 40, 50, 60})), 8, 3,
                   kRgbBitmap, Bytes({10, 20, 30, 40, 50, 60})},
        // Opaque red, then fully transparent black over white.
        LayoutCase{"Rgba8", WithAlpha(Page(8, 4, kRgbColour, Bytes({255, 0, 0, 255, 0, 0, 0, 0}))),
                   8, 4, kRgbBitmap, Bytes({255, 0, 0, 255, 255, 255})},
        // Cyan ink only, then black ink only.
        LayoutCase{"Cmyk8", Page(8, 4, kSeparated, Bytes({255, 0, 0, 0, 0, 0, 0, 255})), 8, 4,
                   kRgbBitmap, Bytes({0, 255, 255, 0, 0, 0})}),
    testing::ParamName());

struct DpiCase {
  const char* name;
  std::optional<ResolutionValue> x;
  std::optional<ResolutionValue> y;
  std::optional<std::uint16_t> unit;  // absent: TIFF's default, inch
  std::int32_t dpiX;
  std::int32_t dpiY;
};

class TiffDpiTest : public ::testing::TestWithParam<DpiCase> {};

// Only the header is read, and each axis is checked on its own.
TEST_P(TiffDpiTest, MapsResolutionTags) {
  const DpiCase& c = GetParam();
  ScopedTempDir dir;
  TiffPage page = Page(8, 1, kMinIsBlack, Bytes({0, 0}));
  page.xResolution = c.x;
  page.yResolution = c.y;
  page.resolutionUnit = c.unit;
  const std::string path = WritePages(dir, "dpi.tif", {page});
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DpiX, c.dpiX);
  EXPECT_EQ(info->DpiY, c.dpiY);
}

constexpr std::uint16_t kNoUnit = 1;
constexpr std::uint16_t kInch = 2;
constexpr std::uint16_t kCentimetre = 3;

// Per centimetre, 118.11 × 2.54 = 300.0 and 39.37 × 2.54 = 99.998, rounded to 100. Rounded shows
// 72.45 becoming 72 and 299.5 becoming 300. NoUnit, zero, NaN, 4e9 dpi and 0.001 dpi each fall
// back to 96 for that axis alone.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, TiffDpiTest,
    ::testing::Values(
        DpiCase{"Absent", std::nullopt, std::nullopt, std::nullopt, 96, 96},
        DpiCase{"Inch", Rational(300), Rational(300), kInch, 300, 300},
        DpiCase{"DefaultUnitIsInch", Rational(150), Rational(150), std::nullopt, 150, 150},
        DpiCase{"NonSquare", Rational(204), Rational(98), kInch, 204, 98},
        DpiCase{"Centimetre", Rational(11811, 100), Rational(3937, 100), kCentimetre, 300, 100},
        DpiCase{"Rounded", Rational(7245, 100), Rational(2995, 10), kInch, 72, 300},
        DpiCase{"NoUnit", Rational(300), Rational(300), kNoUnit, 96, 96},
        DpiCase{"Zero", Rational(0), Rational(0), kInch, 96, 96},
        DpiCase{"NotANumber", FloatValue(std::numeric_limits<float>::quiet_NaN()),
                FloatValue(200.0F), kInch, 96, 200},
        DpiCase{"Absurd", Rational(4'000'000'000U), Rational(1, 1000), kInch, 96, 96}),
    testing::ParamName());

// Three pages 10, 20 and 30 wide. Every index reports the full count and its own width, and
// indexes 3 and −1 are refused.
TEST(TiffReaderTest, CountsPagesAndSelectsEachOne) {
  ScopedTempDir dir;
  std::vector<TiffPage> pages;
  for (std::uint32_t width : {10U, 20U, 30U}) {
    pages.push_back(Sized(Page(8, 1, kMinIsBlack, std::string(width, '\x7F')), width, 1));
  }
  const std::string path = WritePages(dir, "three pages.tif", pages);
  for (int index = 0; index < 3; ++index) {
    const auto info = ReadImageInfo(path, index);
    ASSERT_TRUE(info) << index;
    EXPECT_EQ(info->ImageCount, 3);
    EXPECT_EQ(info->ImageIndex, index);
    EXPECT_EQ(info->Width, 10 * (index + 1));
    const auto image = DecodeImage(path, index);
    ASSERT_TRUE(image) << index;
    EXPECT_EQ(WidthOf(image->bitmap), 10 * (index + 1));
  }
  EXPECT_FALSE(ReadImageInfo(path, 3));
  EXPECT_FALSE(DecodeImage(path, 3));
  EXPECT_FALSE(ReadImageInfo(path, -1));
}

// Pages chain 0 → 1 → 2 → 1. The count must stop at the 3 distinct directories rather than follow
// the loop.
TEST(TiffReaderTest, DirectoryLoopEndsTheCount) {
  ScopedTempDir dir;
  TiffBuilder builder;
  for (int i = 0; i < 3; ++i) {
    builder.AddPage(Page(8, 1, kMinIsBlack, Bytes({0, 0})));
  }
  builder.LoopLastPageTo(1);
  const std::string path = dir.File("loop.tif");
  WriteFileBytes(path, builder.Bytes());
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ImageCount, 3);
  EXPECT_FALSE(ReadImageInfo(path, 3));
}

// The pattern stored every way a bilevel TIFF page is commonly written, each decoded exactly.
struct BilevelCase {
  const char* name;
  // Empty means the plain page is read as written.
  std::vector<std::string> tiffcpOptions;  // recompression of the plain min-is-white page
  std::uint16_t photometric;
  // Pattern bits are stored with 1 as black. Min-is-black pages and the inverted palette need
  // every bit flipped.
  bool invertBits;
  std::vector<std::uint16_t> colourMap;
};

class TiffBilevelTest : public ::testing::TestWithParam<BilevelCase> {};

// Writes the 77 × 41 pattern as one plain page. When options are given, tiffcp recodes it into a
// second file. Both paths must report 1 bit and 1 sample and give back the pattern exactly.
TEST_P(TiffBilevelTest, KeepsEveryPixel) {
  const BilevelCase& c = GetParam();
  constexpr int kWidth = 77;
  constexpr int kHeight = 41;
  const BilevelBitmap pattern = testing::PatternBilevel(kWidth, kHeight);
  std::string bits(pattern.Bits().begin(), pattern.Bits().end());  // 1 is black: min-is-white
  if (c.invertBits) {
    for (char& byte : bits) {
      byte = static_cast<char>(~byte);
    }
  }
  ScopedTempDir dir;
  std::string path = WritePages(
      dir, "plain.tif",
      {WithColourMap(Sized(Page(1, 1, c.photometric, bits), kWidth, kHeight), c.colourMap)});
  if (!c.tiffcpOptions.empty()) {
    std::vector<std::string> argv{"tiffcp"};
    argv.insert(argv.end(), c.tiffcpOptions.begin(), c.tiffcpOptions.end());
    argv.push_back(path);
    argv.push_back(dir.File("recoded.tif"));
    RunOrThrow(argv);
    path = dir.File("recoded.tif");
  }
  const auto info = ReadImageInfo(path, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->BitsPerSample, 1);
  EXPECT_EQ(info->SamplesPerPixel, 1);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  testing::ExpectSameBilevel(image->bitmap, pattern);
}

// For Group4InStrips, 41 rows split into 6 full strips and one more. Palette rows keep 1 bits as
// black only through their maps.
INSTANTIATE_TEST_SUITE_P(
    Codings, TiffBilevelTest,
    ::testing::Values(BilevelCase{"MinIsWhite", {}, 0, false, {}},
                      BilevelCase{"MinIsBlack", {}, 1, true, {}},
                      // Entry 0 white, entry 1 black: the palette decides, not the bit value.
                      BilevelCase{"Palette", {}, 3, false, {0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0}},
                      BilevelCase{
                          "PaletteInverted", {}, 3, true, {0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF}},
                      BilevelCase{"Group4", {"-c", "g4"}, 0, false, {}},
                      // Strips of 6 rows: the last holds the 5 left over.
                      BilevelCase{"Group4InStrips", {"-c", "g4", "-r", "6"}, 0, false, {}},
                      BilevelCase{"Group3TwoD", {"-c", "g3:2d"}, 0, false, {}},
                      BilevelCase{"Lzw", {"-c", "lzw"}, 0, false, {}},
                      BilevelCase{"Tiled", {"-t", "-w", "16", "-l", "16"}, 0, false, {}}),
    testing::ParamName());

// Pages of the corpus decoded as ImageMagick decodes them: lossless 8-bit pages alike, 16-bit
// samples, 16-bit colour maps and JPEG-coded pages differing by the decoders' rounding only.
// (ImageMagick shows 4-bit min-is-white pages inverted, so that case is left to the layout
// table above.)
struct ReferenceCase {
  const char* path;
  double minimumPsnr;
};

class TiffAgainstMagickTest : public ::testing::TestWithParam<ReferenceCase> {};

// The PSNR floor varies per file: 99 for lossless deflate and LZW, 45 where samples or maps are
// narrowed, and 30 for JPEG-coded strips.
TEST_P(TiffAgainstMagickTest, MatchesReferenceDecoder) {
  const std::string path = CorpusPath(GetParam().path);
  const auto image = DecodeImage(path, 0);
  ASSERT_TRUE(image);
  EXPECT_GE(testing::PsnrAgainstMagick(path, 0, image->bitmap), GetParam().minimumPsnr);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, TiffAgainstMagickTest,
    ::testing::Values(ReferenceCase{"pillow/tiff/tiff_adobe_deflate.tif", 99},
                      ReferenceCase{"pillow/tiff/tiff_tiled_planar_lzw.tiff", 99},
                      ReferenceCase{"libtiff/palette-1c-8b.tiff", 45},
                      ReferenceCase{"libtiff/rgb-3c-16b.tiff", 45},
                      ReferenceCase{"libtiff/minisblack-1c-16b.tiff", 45},
                      ReferenceCase{"pillow/tiff/hopper_gray_4bpp.tif", 45},
                      ReferenceCase{"tesseract-test/phototestrot.tif", 45},
                      ReferenceCase{"pillow/tiff/tiff_strip_ycbcr_jpeg_2x2_sampling.tif", 30},
                      ReferenceCase{"pillow/tiff/tiff_strip_cmyk_jpeg.tif", 30}),
    testing::ParamPathName());

// TiffBuilder writes directories after the data, so half a file holds pixels but no directory, and
// even the info fails. The bomb declares 90000 × 90000 = 8.1e9 one-byte pixels with a single
// stored byte.
TEST(TiffReaderTest, RefusesDamagedAndOversizedFilesCleanly) {
  ScopedTempDir dir;
  const std::string good = WritePages(
      dir, "good.tif", {Sized(Page(8, 1, kMinIsBlack, std::string(64 * 64, 'x')), 64, 64)});
  const std::string bytes = ReadFileBytes(good);
  // Cut inside the pixel data: the directory at the end is gone.
  const std::string truncated = dir.File("truncated.tif");
  WriteFileBytes(truncated, bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(ReadImageInfo(truncated, 0));
  EXPECT_FALSE(DecodeImage(truncated, 0));
  // A header alone.
  const std::string headerOnly = dir.File("header.tif");
  WriteFileBytes(headerOnly, bytes.substr(0, 8));
  EXPECT_FALSE(ReadImageInfo(headerOnly, 0));

  // A page that claims far more pixels than its data holds: its parameters read, the
  // decoder refuses before allocating.
  const std::string bomb =
      WritePages(dir, "bomb.tif", {Sized(Page(8, 1, kMinIsBlack, Bytes({0})), 90'000, 90'000)});
  const auto info = ReadImageInfo(bomb, 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Width, 90'000);
  EXPECT_FALSE(DecodeImage(bomb, 0));
}

}  // namespace
}  // namespace pagefold
