/*
 * Writes one bitmap as a single page of a TIFF file, either as a new file or appended after the
 * pages of an existing one. WriteTiff checks the input, writes through a PendingFile and opens a
 * TiffHandle on its path, then hands the handle to a PageWriter. PageWriter takes the tags from
 * LayoutOf, sets them, encodes the rows strip by strip and closes the page's directory. Every
 * libtiff failure becomes an ImageWriteError carrying the text the handle collected. Commit runs
 * last, only after the handle has closed with no recorded error.
 */
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/pending_file.h"
#include "image/tiff_handle.h"

namespace pagefold {
namespace {

// Returns the handle by value; a failed open throws with the handle's own error text.
TiffHandle OpenTiff(const std::string& path, const char* mode) {
  TiffHandle tiff(path, mode);
  if (!tiff.Get()) {
    throw ImageWriteError("cannot open the TIFF file: " + tiff.TakeError());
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

// Bitmap is a variant: anything that is neither bilevel nor grey is read with std::get as
// RgbBitmap.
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

// Holds the handle only to fetch error text and the raw TIFF pointer for every libtiff call, so it
// must not outlive the handle it was built from.
class PageWriter {
 public:
  explicit PageWriter(TiffHandle& tiff) : handle_(tiff), tiff_(tiff.Get()) {}

  void Write(const Bitmap& bitmap, Resolution resolution, TiffCompression compression) {
    const PageLayout layout = LayoutOf(bitmap);
    const std::uint32_t width = static_cast<std::uint32_t>(WidthOf(bitmap));
    const std::uint32_t height = static_cast<std::uint32_t>(HeightOf(bitmap));
    // All tags are set before any strip is written; Set turns a zero status into a throw.
    Set(TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE));
    Set(TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, width));
    Set(TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, height));
    Set(TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample));
    Set(TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel));
    Set(TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, layout.photometric));
    Set(TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
    Set(TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB));
    Set(TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
    // The resolution tags are left out unless both dpi values are positive.
    if (resolution.dpiX > 0 && resolution.dpiY > 0) {
      Set(TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH));
      Set(TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(resolution.dpiX)));
      Set(TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(resolution.dpiY)));
    }

    // G4 keeps the full height, so the page is one strip. LZW takes libtiff's default strip
    // height, which the clamp keeps within 1..height: a default of 200 on a 100-row page becomes
    // 100.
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
    // The lower bound of 1 works only because WriteTiff has already rejected empty images.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    Set(TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip));

    WriteStrips(layout, height, rowsPerStrip);
    if (!TIFFWriteDirectory(tiff_)) {
      Fail("cannot write the TIFF directory");
    }
  }

 private:
  // Strip i starts at row i*rowsPerStrip, and the last strip takes the rows that remain: 10 rows
  // at 4 per strip give strips of 4, 4 and 2 rows. The offsets assume rows lie bytesPerRow apart.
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
      // A negative return means the encode failed.
      if (TIFFWriteEncodedStrip(tiff_, index, strip.data(), static_cast<tmsize_t>(strip.size())) <
          0) {
        Fail("cannot write the TIFF image data");
      }
    }
  }

  // TIFFSetField reports failure as 0.
  void Set(int status) {
    if (!status) {
      Fail("cannot set a TIFF tag");
    }
  }

  // Adds the handle's captured libtiff message to the text when there is one, then throws.
  [[noreturn]] void Fail(const std::string& what) {
    const std::string error = handle_.TakeError();
    throw ImageWriteError(error.empty() ? what : what + ": " + error);
  }

  TiffHandle& handle_;
  TIFF* tiff_;
};

}  // namespace

void WriteTiff(const std::string& path, const Bitmap& bitmap, Resolution resolution,
               TiffCompression compression, TiffWriteMode mode) {
  // Both checks run before the target file is touched.
  if (WidthOf(bitmap) <= 0 || HeightOf(bitmap) <= 0) {
    throw ImageWriteError("empty image");
  }
  if (compression == TiffCompression::CcittG4 && !std::holds_alternative<BilevelBitmap>(bitmap)) {
    throw ImageWriteError("CCITT G4 takes only black-and-white images");
  }

  PendingFile pending(path);
  // AppendPage on a path that does not exist yet writes a new file, the same as a plain write.
  const bool append = mode == TiffWriteMode::AppendPage && std::filesystem::exists(path);
  if (append) {
    pending.CopyFromTarget();
  }
  // Mode "a" adds a new directory after the copied pages; "w" starts an empty file.
  TiffHandle tiff = OpenTiff(pending.Path(), append ? "a" : "w");
  PageWriter(tiff).Write(bitmap, resolution, compression);
  // Errors recorded during Close are checked here, so Commit is reached only when closing reported
  // nothing; any earlier throw skips Commit entirely.
  tiff.Close();
  if (const std::string error = tiff.TakeError(); !error.empty()) {
    throw ImageWriteError("cannot finish the TIFF file: " + error);
  }
  pending.Commit();
}

}  // namespace pagefold
