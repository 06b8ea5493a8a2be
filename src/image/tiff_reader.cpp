#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/convert.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"
#include "image/recorded_dpi.h"
#include "image/tiff_handle.h"

namespace pagefold {
namespace {

// One open TIFF file positioned on a chosen directory.
class TiffFile {
 public:
  explicit TiffFile(const std::string& path) : tiff_(path, "r", kMaxBitmapBytes) {
    if (!tiff_.Get()) {
      Fail("cannot open TIFF");
    }
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* Get() const { return tiff_.Get(); }

  // Counting walks only the chain of directory offsets (libtiff stops at loops), so a large
  // multi-page file is counted without reading its pages.
  std::int32_t CountPages() const {
    const tdir_t count = TIFFNumberOfDirectories(tiff_.Get());
    return static_cast<std::int32_t>(std::min<tdir_t>(count, INT32_MAX));
  }

  // Makes page `index` the current one. The page after the current one is read on from it;
  // any other is found from the first page, walking the chain of directory offsets. A page
  // whose pixels were read is read afresh, so that no codec state of that read is left.
  void SelectPage(int index, std::int32_t count) {
    if (index < 0 || index >= count) {
      throw ImageReadError("TIFF has no page " + std::to_string(index));
    }
    const int current = std::exchange(selected_, -1);
    if (index == current && !pixelsRead_) {
      selected_ = index;
      return;
    }
    const bool read = current >= 0 && index == current + 1
                          ? TIFFReadDirectory(tiff_.Get())
                          : TIFFSetDirectory(tiff_.Get(), static_cast<tdir_t>(index));
    if (!read) {
      Fail("cannot read TIFF page " + std::to_string(index));
    }
    selected_ = index;
    pixelsRead_ = false;
  }

  void NotePixelsRead() { pixelsRead_ = true; }

  [[noreturn]] void Fail(const std::string& what) const {
    const std::string error = tiff_.FirstError();
    throw ImageReadError(error.empty() ? what : what + ": " + error);
  }

 private:
  TiffHandle tiff_;
  int selected_ = -1;  // the page last selected, -1 before the first or after a failure
  bool pixelsRead_ = false;
};

template <typename T>
T TagOr(TIFF* tiff, ttag_t tag, T fallback) {
  T value{};
  return TIFFGetField(tiff, tag, &value) ? value : fallback;
}

template <typename T>
T DefaultedTag(TIFF* tiff, ttag_t tag) {
  T value{};
  TIFFGetFieldDefaulted(tiff, tag, &value);
  return value;
}

std::int32_t DpiOfTag(TIFF* tiff, ttag_t tag, std::uint16_t unit) {
  float value = 0;
  if (!TIFFGetField(tiff, tag, &value)) {
    return kDefaultDpi;
  }
  switch (unit) {
    case RESUNIT_INCH:
      return RecordedDpi(value);
    case RESUNIT_CENTIMETER:
      return RecordedDpi(value * kCentimetresPerInch);
    default:  // no unit: the values give only the pixel aspect ratio
      return kDefaultDpi;
  }
}

ImageInfo InfoOfPage(const TiffFile& file, int index, std::int32_t count) {
  TIFF* tiff = file.Get();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
      width > kMaxImageDimension || height > kMaxImageDimension) {
    file.Fail("TIFF page without a usable size");
  }
  const auto unit = DefaultedTag<std::uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT);
  ImageInfo info;
  info.Width = static_cast<std::int32_t>(width);
  info.Height = static_cast<std::int32_t>(height);
  info.DpiX = DpiOfTag(tiff, TIFFTAG_XRESOLUTION, unit);
  info.DpiY = DpiOfTag(tiff, TIFFTAG_YRESOLUTION, unit);
  info.BitsPerSample = DefaultedTag<std::uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE);
  info.SamplesPerPixel = DefaultedTag<std::uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL);
  info.ImageCount = count;
  info.ImageIndex = index;
  return info;
}

std::uint32_t RowsPerStrip(const TiffFile& file, const ImageInfo& info) {
  return std::clamp<std::uint32_t>(DefaultedTag<std::uint32_t>(file.Get(), TIFFTAG_ROWSPERSTRIP), 1,
                                   info.Height);
}

// Decodes `bytes` bytes of the strip that starts at row `top` into `out`.
void ReadStrip(const TiffFile& file, std::uint32_t top, std::size_t bytes, std::uint8_t* out) {
  const tstrip_t number = TIFFComputeStrip(file.Get(), top, 0);
  if (TIFFReadEncodedStrip(file.Get(), number, out, static_cast<tmsize_t>(bytes)) < 0) {
    file.Fail("cannot decode TIFF strip");
  }
}

// Calls onRow(y, row) for every row of a single-sample page, in order, with the samples as
// libtiff decodes them (16-bit samples in native byte order). Works for strips and tiles.
template <typename OnRow>
void ForEachSampleRow(const TiffFile& file, const ImageInfo& info, OnRow&& onRow) {
  TIFF* tiff = file.Get();
  const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize(tiff));
  CheckedBitmapBytes(info.Width, info.Height, info.BitsPerSample);
  if (rowBytes == 0) {
    file.Fail("TIFF page without scanlines");
  }
  if (TIFFIsTiled(tiff)) {
    const auto tileWidth = TagOr<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
    const auto tileHeight = TagOr<std::uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
    CheckedBitmapBytes(tileWidth, tileHeight, info.BitsPerSample);
    const auto tileRowBytes = static_cast<std::size_t>(TIFFTileRowSize(tiff));
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tiff)));
    std::vector<std::uint8_t> band(rowBytes * tileHeight);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(info.Height); top += tileHeight) {
      for (std::uint32_t left = 0; left < static_cast<std::uint32_t>(info.Width);
           left += tileWidth) {
        const ttile_t number = TIFFComputeTile(tiff, left, top, 0, 0);
        if (TIFFReadEncodedTile(tiff, number, tile.data(), static_cast<tmsize_t>(tile.size())) <
            0) {
          file.Fail("cannot decode TIFF tile");
        }
        // Tile widths are multiples of 16, so every tile starts on a byte of the row.
        const std::size_t offset = static_cast<std::size_t>(left) * info.BitsPerSample / 8;
        const std::size_t bytes = std::min(tileRowBytes, rowBytes - offset);
        for (std::uint32_t r = 0; r < tileHeight; ++r) {
          std::copy_n(tile.data() + r * tileRowBytes, bytes, band.data() + r * rowBytes + offset);
        }
      }
      const std::uint32_t rows =
          std::min(tileHeight, static_cast<std::uint32_t>(info.Height) - top);
      for (std::uint32_t r = 0; r < rows; ++r) {
        onRow(static_cast<std::int32_t>(top + r),
              std::span<const std::uint8_t>(band.data() + r * rowBytes, rowBytes));
      }
    }
    return;
  }
  const std::uint32_t rowsPerStrip = RowsPerStrip(file, info);
  std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
  for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(info.Height); top += rowsPerStrip) {
    const std::uint32_t rows =
        std::min(rowsPerStrip, static_cast<std::uint32_t>(info.Height) - top);
    ReadStrip(file, top, rows * rowBytes, strip.data());
    for (std::uint32_t r = 0; r < rows; ++r) {
      onRow(static_cast<std::int32_t>(top + r),
            std::span<const std::uint8_t>(strip.data() + r * rowBytes, rowBytes));
    }
  }
}

// Whether a palette entry prints black; colour maps are 16-bit, but some writers store 8-bit
// values in them, which shows as no entry above 255.
struct TwoEntryPalette {
  bool firstBlack = false;
  bool secondBlack = false;
};

TwoEntryPalette BlacksOfColourMap(const TiffFile& file) {
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  if (!TIFFGetField(file.Get(), TIFFTAG_COLORMAP, &red, &green, &blue)) {
    file.Fail("palette TIFF without a colour map");
  }
  const bool eightBit = std::max({red[0], red[1], green[0], green[1], blue[0], blue[1]}) < 256;
  const int shift = eightBit ? 0 : 8;
  auto black = [&](int i) {
    return GreyLevel(red[i] >> shift, green[i] >> shift, blue[i] >> shift) < 128;
  };
  return {black(0), black(1)};
}

BilevelBitmap DecodeBilevelPage(const TiffFile& file, const ImageInfo& info,
                                std::uint16_t photometric) {
  TwoEntryPalette palette{.firstBlack = false, .secondBlack = true};  // min-is-white
  if (photometric == PHOTOMETRIC_MINISBLACK) {
    palette = {.firstBlack = true, .secondBlack = false};
  } else if (photometric == PHOTOMETRIC_PALETTE) {
    palette = BlacksOfColourMap(file);
  }
  BilevelBitmap bitmap(info.Width, info.Height);
  const auto lastByteMask = static_cast<std::uint8_t>(0xFF << ((8 - info.Width % 8) % 8));
  const bool minIsWhite = palette.secondBlack && !palette.firstBlack;
  if (minIsWhite && !TIFFIsTiled(file.Get()) &&
      static_cast<std::size_t>(TIFFScanlineSize(file.Get())) == bitmap.Stride()) {
    // The usual page: its strips decode straight into the bitmap, whose rows lie as libtiff's do.
    const std::uint32_t rowsPerStrip = RowsPerStrip(file, info);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(info.Height);
         top += rowsPerStrip) {
      const std::uint32_t rows =
          std::min(rowsPerStrip, static_cast<std::uint32_t>(info.Height) - top);
      ReadStrip(file, top, rows * bitmap.Stride(),
                bitmap.Row(static_cast<std::int32_t>(top)).data());
    }
    for (std::int32_t y = 0; y < info.Height; ++y) {
      bitmap.Row(y).back() &= lastByteMask;  // padding bits stay white
    }
    return bitmap;
  }
  ForEachSampleRow(file, info, [&](std::int32_t y, std::span<const std::uint8_t> in) {
    auto out = bitmap.Row(y);
    if (minIsWhite) {
      std::copy_n(in.begin(), out.size(), out.begin());
      out.back() &= lastByteMask;
      return;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint8_t ones = in[i];
      out[i] = static_cast<std::uint8_t>((palette.secondBlack ? ones : 0) |
                                         (palette.firstBlack ? ~ones : 0));
    }
    out.back() &= lastByteMask;  // padding bits stay white
  });
  return bitmap;
}

// libtiff hands 16-bit samples over in native byte order and packs every other depth most
// significant bit first, whatever the file's byte order.
std::uint32_t SampleAt(std::span<const std::uint8_t> row, std::int32_t x, int bits) {
  if (bits == 16) {
    std::uint16_t sample = 0;
    std::memcpy(&sample, row.data() + 2 * static_cast<std::size_t>(x), 2);
    return sample;
  }
  const std::size_t bitOffset = static_cast<std::size_t>(x) * bits;
  std::uint32_t window = 0;  // the three bytes from the sample's first, big-endian
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = bitOffset / 8 + i;
    window = (window << 8) | (at < row.size() ? row[at] : 0);
  }
  return (window >> (24 - bits - bitOffset % 8)) & ((1u << bits) - 1);
}

GreyBitmap DecodeGreyPage(const TiffFile& file, const ImageInfo& info, bool minIsWhite) {
  GreyBitmap bitmap(info.Width, info.Height);
  const int bits = info.BitsPerSample;
  const std::uint32_t maxValue = (1u << bits) - 1;
  ForEachSampleRow(file, info, [&](std::int32_t y, std::span<const std::uint8_t> in) {
    auto out = bitmap.Row(y);
    for (std::int32_t x = 0; x < info.Width; ++x) {
      const std::uint32_t level = (SampleAt(in, x, bits) * 255 + maxValue / 2) / maxValue;
      out[x] = static_cast<std::uint8_t>(minIsWhite ? 255 - level : level);
    }
  });
  return bitmap;
}

// libtiff's RGBA interface resolves palettes, YCbCr, CMYK, 16-bit samples, separate planes and
// old-style JPEG. Its pixels carry premultiplied alpha, so drawing over white is an addition.
void PutRgbaRow(const std::uint32_t* pixels, std::span<std::uint8_t> out) {
  for (std::size_t x = 0; x < out.size() / 3; ++x) {
    const std::uint32_t pixel = pixels[x];
    const std::uint32_t uncovered = 255 - TIFFGetA(pixel);
    out[3 * x] =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetR(pixel) + uncovered));
    out[3 * x + 1] =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetG(pixel) + uncovered));
    out[3 * x + 2] =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(255, TIFFGetB(pixel) + uncovered));
  }
}

RgbBitmap DecodeRgbaPage(const TiffFile& file, const ImageInfo& info) {
  TIFF* tiff = file.Get();
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff, reason)) {
    throw ImageReadError(std::string("TIFF layout not supported: ") + reason);
  }
  RgbBitmap bitmap(info.Width, info.Height);
  const auto height = static_cast<std::uint32_t>(info.Height);
  const auto width = static_cast<std::uint32_t>(info.Width);
  // Both calls below fill their raster from the bottom row up.
  if (TIFFIsTiled(tiff)) {
    const auto tileWidth = TagOr<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
    const auto tileHeight = TagOr<std::uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
    std::vector<std::uint32_t> raster(CheckedBitmapBytes(tileWidth, tileHeight, 32) / 4);
    for (std::uint32_t top = 0; top < height; top += tileHeight) {
      for (std::uint32_t left = 0; left < width; left += tileWidth) {
        if (!TIFFReadRGBATileExt(tiff, left, top, raster.data(), 1)) {
          file.Fail("cannot decode TIFF tile");
        }
        const std::uint32_t rows = std::min(tileHeight, height - top);
        const std::uint32_t columns = std::min(tileWidth, width - left);
        for (std::uint32_t r = 0; r < rows; ++r) {
          PutRgbaRow(raster.data() + static_cast<std::size_t>(tileHeight - 1 - r) * tileWidth,
                     bitmap.Row(static_cast<std::int32_t>(top + r)).subspan(3 * left, 3 * columns));
        }
      }
    }
    return bitmap;
  }
  const auto rowsPerStrip =
      std::clamp<std::uint32_t>(DefaultedTag<std::uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP), 1, height);
  std::vector<std::uint32_t> raster(CheckedBitmapBytes(width, rowsPerStrip, 32) / 4);
  for (std::uint32_t top = 0; top < height; top += rowsPerStrip) {
    if (!TIFFReadRGBAStripExt(tiff, top, raster.data(), 1)) {
      file.Fail("cannot decode TIFF strip");
    }
    const std::uint32_t rows = std::min(rowsPerStrip, height - top);
    for (std::uint32_t r = 0; r < rows; ++r) {
      PutRgbaRow(raster.data() + static_cast<std::size_t>(rows - 1 - r) * width,
                 bitmap.Row(static_cast<std::int32_t>(top + r)));
    }
  }
  return bitmap;
}

Bitmap DecodePage(const TiffFile& file, const ImageInfo& info) {
  TIFF* tiff = file.Get();
  const auto compression = DefaultedTag<std::uint16_t>(tiff, TIFFTAG_COMPRESSION);
  if (!TIFFIsCODECConfigured(compression)) {
    throw ImageReadError("TIFF compression " + std::to_string(compression) + " not supported");
  }
  const auto photometric = TagOr<std::uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  const bool unsignedSamples =
      DefaultedTag<std::uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_UINT;
  const bool greyPhotometric =
      photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const int bits = info.BitsPerSample;
  if (info.SamplesPerPixel == 1 && unsignedSamples) {
    if (bits == 1 && (greyPhotometric || photometric == PHOTOMETRIC_PALETTE)) {
      return DecodeBilevelPage(file, info, photometric);
    }
    if (greyPhotometric && bits >= 2 && bits <= 16) {
      return DecodeGreyPage(file, info, photometric == PHOTOMETRIC_MINISWHITE);
    }
  }
  return DecodeRgbaPage(file, info);
}

// The pages of one TIFF file, counted once.
class TiffFrames final : public FrameReader {
 public:
  explicit TiffFrames(const std::string& path) : file_(path), count_(file_.CountPages()) {}

  ImageInfo ReadInfo(int index) override {
    file_.SelectPage(index, count_);
    return InfoOfPage(file_, index, count_);
  }

  DecodedImage Decode(int index) override {
    file_.SelectPage(index, count_);
    DecodedImage image;
    image.info = InfoOfPage(file_, index, count_);
    file_.NotePixelsRead();
    image.bitmap = DecodePage(file_, image.info);
    return image;
  }

 private:
  TiffFile file_;
  std::int32_t count_;
};

}  // namespace

std::unique_ptr<FrameReader> OpenTiffFrames(const std::string& path) {
  return std::make_unique<TiffFrames>(path);
}

}  // namespace pagefold
