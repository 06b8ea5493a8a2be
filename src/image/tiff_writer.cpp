#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/pending_file.h"

namespace pagefold {
namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using UniqueTiff = std::unique_ptr<TIFF, TiffCloser>;

struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// libtiff's messages for one file: errors are kept for our exception, warnings dropped, and
// neither reaches standard error. Per-file handlers leave the process-wide ones alone.
struct TiffMessages {
  std::string firstError;
};

int KeepFirstError(TIFF*, void* userData, const char* module, const char* format,
                   va_list arguments) {
  auto* messages = static_cast<TiffMessages*>(userData);
  try {
    if (messages->firstError.empty()) {
      char text[512];
      std::vsnprintf(text, sizeof text, format, arguments);
      messages->firstError = std::string(module ? module : "libtiff") + ": " + text;
    }
  } catch (...) {
    // Called from libtiff's C frames, so nothing may escape; the failure is reported anyway.
  }
  return 1;  // handled: the global handler is not called
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

UniqueTiff OpenTiff(const std::string& path, const char* mode, TiffMessages& messages) {
  const std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) {
    throw ImageWriteError("out of memory");
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepFirstError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
  UniqueTiff tiff(TIFFOpenExt(path.c_str(), mode, options.get()));
  if (!tiff) {
    throw ImageWriteError("cannot open the TIFF file: " + messages.firstError);
  }
  return tiff;
}

// The layout of one page as TIFF tags and the contiguous rows it is written from.
struct PageLayout {
  std::uint16_t bitsPerSample;
  std::uint16_t samplesPerPixel;
  std::uint16_t photometric;
  std::span<const std::uint8_t> rows;
  std::size_t bytesPerRow;
};

PageLayout LayoutOf(const Bitmap& bitmap) {
  if (const auto* bilevel = std::get_if<BilevelBitmap>(&bitmap)) {
    // Min-is-white: a set bit is black, as in our bitmap, so the rows are written as they are.
    return {1, 1, PHOTOMETRIC_MINISWHITE, bilevel->Bits(), bilevel->Stride()};
  }
  if (const auto* grey = std::get_if<GreyBitmap>(&bitmap)) {
    return {8, 1, PHOTOMETRIC_MINISBLACK, grey->Pixels(), grey->Stride()};
  }
  const auto& rgb = std::get<RgbBitmap>(bitmap);
  return {8, 3, PHOTOMETRIC_RGB, rgb.Pixels(), rgb.Stride()};
}

class PageWriter {
 public:
  PageWriter(TIFF* tiff, TiffMessages& messages) : tiff_(tiff), messages_(messages) {}

  void Write(const Bitmap& bitmap, Resolution resolution, TiffCompression compression) {
    const PageLayout layout = LayoutOf(bitmap);
    const std::uint32_t width = static_cast<std::uint32_t>(WidthOf(bitmap));
    const std::uint32_t height = static_cast<std::uint32_t>(HeightOf(bitmap));
    Set(TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE));
    Set(TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, width));
    Set(TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, height));
    Set(TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample));
    Set(TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel));
    Set(TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, layout.photometric));
    Set(TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
    Set(TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB));
    Set(TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    if (resolution.dpiX > 0 && resolution.dpiY > 0) {
      Set(TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH));
      Set(TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(resolution.dpiX)));
      Set(TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(resolution.dpiY)));
    }

    std::uint32_t rowsPerStrip = height;
    if (compression == TiffCompression::CcittG4) {
      // One strip for the whole page: the PDF library embeds that strip as it stands as
      // CCITTFaxDecode data, which is a single stream per image.
      Set(TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4));
      Set(TIFFSetField(tiff_, TIFFTAG_T6OPTIONS, 0));
    } else {
      Set(TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_LZW));
      if (layout.bitsPerSample == 8) {
        // Horizontal differencing turns smooth tones into runs that LZW compresses well.
        Set(TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL));
      }
      rowsPerStrip = TIFFDefaultStripSize(tiff_, 0);
    }
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    Set(TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip));

    WriteStrips(layout, height, rowsPerStrip);
    if (!TIFFWriteDirectory(tiff_)) {
      Fail("cannot write the TIFF directory");
    }
  }

 private:
  void WriteStrips(const PageLayout& layout, std::uint32_t height, std::uint32_t rowsPerStrip) {
    // libtiff may change the buffer it encodes (the predictor works in place), so each strip is
    // copied out of the caller's bitmap first.
    std::vector<std::uint8_t> strip;
    for (std::uint32_t firstRow = 0, index = 0; firstRow < height;
         firstRow += rowsPerStrip, ++index) {
      const std::uint32_t rows = std::min(rowsPerStrip, height - firstRow);
      const auto source =
          layout.rows.subspan(firstRow * layout.bytesPerRow, rows * layout.bytesPerRow);
      strip.assign(source.begin(), source.end());
      if (TIFFWriteEncodedStrip(tiff_, index, strip.data(), static_cast<tmsize_t>(strip.size())) <
          0) {
        Fail("cannot write the TIFF image data");
      }
    }
  }

  void Set(int status) {
    if (!status) {
      Fail("cannot set a TIFF tag");
    }
  }

  [[noreturn]] void Fail(const std::string& what) {
    throw ImageWriteError(messages_.firstError.empty() ? what : what + ": " + messages_.firstError);
  }

  TIFF* tiff_;
  TiffMessages& messages_;
};

}  // namespace

void WriteTiff(const std::string& path, const Bitmap& bitmap, Resolution resolution,
               TiffCompression compression, TiffWriteMode mode) {
  if (WidthOf(bitmap) <= 0 || HeightOf(bitmap) <= 0) {
    throw ImageWriteError("empty image");
  }
  if (compression == TiffCompression::CcittG4 && !std::holds_alternative<BilevelBitmap>(bitmap)) {
    throw ImageWriteError("CCITT G4 takes only black-and-white images");
  }

  PendingFile pending(path);
  const bool append = mode == TiffWriteMode::AppendPage && std::filesystem::exists(path);
  if (append) {
    pending.CopyFromTarget();
  }
  TiffMessages messages;
  UniqueTiff tiff = OpenTiff(pending.Path(), append ? "a" : "w", messages);
  PageWriter(tiff.get(), messages).Write(bitmap, resolution, compression);
  tiff.reset();
  if (!messages.firstError.empty()) {
    throw ImageWriteError("cannot finish the TIFF file: " + messages.firstError);
  }
  pending.Commit();
}

}  // namespace pagefold
