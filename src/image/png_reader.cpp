/*
 * Decodes a PNG file or a block of memory into a bilevel, grey or RGB bitmap, drawing any
 * transparency over white. PngDecoder owns the libpng structures, and every call into libpng goes
 * through its Guarded method, which turns libpng's long jump on error into an ImageReadError.
 * Decode reads the header, then takes one of three paths. One-bit grey or palette images become
 * bilevel, grey images without tRNS stay grey, and all others are expanded to RGB. Each path sets
 * its libpng transforms first, then calls ReadRows, which updates the row layout and passes
 * finished rows to a callback.
 */
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "image/alpha_over_white.h"
#include "image/convert.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"
#include "image/recorded_dpi.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

// Text, profiles and the like are not needed to draw a page; skipping them also keeps
// compressed text chunks that inflate to gigabytes from being expanded at all.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
// Must equal the number of names above: libpng reads the list as 5-byte entries of four letters
// and a NUL, and the literal's own terminator ends the last one (6 × 5 = 30 bytes).
constexpr int kSkippedChunkCount = 6;
// 8 << 20 is 8 MiB; any chunk needing a larger allocation makes libpng raise an error, which
// reaches KeepError like any other.
constexpr png_alloc_size_t kMaxChunkBytes = 8 << 20;

// libpng calls the error function, which must not return; ours keeps the text and jumps back to
// the guarded call. The buffer is plain storage because it is written inside libpng's frames.
struct PngMessages {
  char error[256] = {};
};

// snprintf cuts a long message to 255 characters plus the terminator. png_longjmp lands on the
// setjmp of the Guarded call that is running.
[[noreturn]] void KeepError(png_structp png, png_const_charp text) {
  auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
  std::snprintf(messages->error, sizeof messages->error, "%s", text);
  png_longjmp(png, 1);
}

// Warnings are dropped so that decoding carries on without output.
void DropWarning(png_structp, png_const_charp) {}

struct MemorySource {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

// offset only grows after a successful check, so it never exceeds the size and the subtraction
// cannot wrap. For example, with 10 bytes, offset 8 and a request for 4, 4 > 2 raises the error.
// png_error does not return, so memcpy never reads past the end.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > source->bytes.size() - source->offset) {
    png_error(png, "PNG data ends early");
  }
  std::memcpy(out, source->bytes.data() + source->offset, length);
  source->offset += length;
}

// Owns libpng's read and info structures.
struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngHandles() = default;
  PngHandles(const PngHandles&) = delete;
  PngHandles& operator=(const PngHandles&) = delete;
  ~PngHandles() {
    if (png != nullptr) {
      // The info structure may not exist if png_create_info_struct failed; a null info pointer
      // then frees only the read structure.
      png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
  }
};

// One libpng read over a file or a block of memory. Every call into libpng goes through
// Guarded, whose frame holds the jump target; nothing between it and libpng has a destructor.
class PngDecoder {
 public:
  explicit PngDecoder(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) {
      throw ImageReadError("cannot open " + path);
    }
    Create();
    Guarded("cannot read PNG", [&] { png_init_io(handles_.png, file_.get()); });
  }
  explicit PngDecoder(std::span<const std::uint8_t> bytes) : memory_{bytes} {
    Create();
    Guarded("cannot read PNG", [&] { png_set_read_fn(handles_.png, &memory_, ReadFromMemory); });
  }
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;

  png_structp Png() const { return handles_.png; }
  png_infop Info() const { return handles_.info; }

  template <typename Call>
  void Guarded(const char* what, Call&& call) {
    // The jump target sits in this frame, which stays alive while call() runs inside libpng. Each
    // call sets it again, so a later error never jumps into a frame that has already returned. The
    // throw happens only after control is back here, where normal C++ unwinding is allowed.
    if (setjmp(png_jmpbuf(handles_.png)) != 0) {
      throw ImageReadError(std::string(what) + ": " + messages_.error);
    }
    call();
  }

 private:
  void Create() {
    handles_.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages_, KeepError, DropWarning);
    if (handles_.png == nullptr) {
      throw ImageReadError("cannot set up PNG decoding");
    }
    handles_.info = png_create_info_struct(handles_.png);
    if (handles_.info == nullptr) {
      throw ImageReadError("cannot set up PNG decoding");
    }
    Guarded("cannot set up PNG decoding", [&] {
      // libpng rejects an IHDR whose width or height is over this limit before any rows are
      // allocated.
      png_set_user_limits(handles_.png, kMaxImageDimension, kMaxImageDimension);
      png_set_chunk_malloc_max(handles_.png, kMaxChunkBytes);
      png_set_keep_unknown_chunks(handles_.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                  kSkippedChunkCount);
    });
  }

  PngMessages messages_;  // declared before the handles that refer to it
  UniqueFile file_;
  MemorySource memory_;
  PngHandles handles_;
};

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colourType = 0;
  int interlace = 0;
};

Header ReadHeader(PngDecoder& decoder) {
  Header header;
  decoder.Guarded("cannot read PNG header", [&] {
    png_read_info(decoder.Png(), decoder.Info());
    png_get_IHDR(decoder.Png(), decoder.Info(), &header.width, &header.height, &header.bitDepth,
                 &header.colourType, &header.interlace, nullptr, nullptr);
  });
  return header;
}

// Counts the channels as stored in the file; a palette image stores one index sample per pixel.
int SamplesOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:  // grey, palette
      return 1;
  }
}

ImageInfo InfoOf(const PngDecoder& decoder, const Header& header) {
  ImageInfo info;
  info.Width = static_cast<std::int32_t>(header.width);
  info.Height = static_cast<std::int32_t>(header.height);
  info.BitsPerSample = header.bitDepth;
  info.SamplesPerPixel = SamplesOf(header.colourType);
  png_uint_32 perMetreX = 0;
  png_uint_32 perMetreY = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  // Only a pHYs chunk given in metres sets the DPI; a chunk that gives only the aspect ratio
  // leaves info's DPI fields as they are.
  if (png_get_pHYs(decoder.Png(), decoder.Info(), &perMetreX, &perMetreY, &unit) != 0 &&
      unit == PNG_RESOLUTION_METER) {
    info.DpiX = RecordedDpi(perMetreX * kMetresPerInch);
    info.DpiY = RecordedDpi(perMetreY * kMetresPerInch);
  }
  return info;
}

// Hands every final row to onRow(y, row) after the transforms set so far. Interlaced images
// are assembled over their seven passes in a whole-image buffer; others go row by row.
template <typename OnRow>
void ReadRows(PngDecoder& decoder, const ImageInfo& info, OnRow&& onRow) {
  int passes = 1;
  std::size_t rowBytes = 0;
  decoder.Guarded("cannot decode PNG", [&] {
    // This returns the pass count, 7 for Adam7 and 1 otherwise. It must come before
    // png_read_update_info so that rowbytes reflects all the transforms the caller set.
    passes = png_set_interlace_handling(decoder.Png());
    png_read_update_info(decoder.Png(), decoder.Info());
    rowBytes = png_get_rowbytes(decoder.Png(), decoder.Info());
  });
  // Interlaced passes each fill only part of the rows, so the whole image is buffered; otherwise
  // one row buffer is reused. For example, an interlaced 1000×2000 RGBA image needs 4000 × 2000 =
  // 8,000,000 bytes, checked against the limit before allocating.
  const std::size_t bufferedRows = passes > 1 ? static_cast<std::size_t>(info.Height) : 1;
  if (rowBytes == 0 || rowBytes * bufferedRows > static_cast<std::size_t>(kMaxBitmapBytes)) {
    throw ImageLimitError("PNG rows need too much memory");
  }
  std::vector<std::uint8_t> rows(rowBytes * bufferedRows);
  const auto rowAt = [&](std::int32_t y) {
    return rows.data() + (passes > 1 ? static_cast<std::size_t>(y) * rowBytes : 0);
  };
  for (int pass = 0; pass < passes; ++pass) {
    for (std::int32_t y = 0; y < info.Height; ++y) {
      png_bytep row = rowAt(y);
      decoder.Guarded("cannot decode PNG", [&] { png_read_row(decoder.Png(), row, nullptr); });
      // A row read without interlacing is already final, so it goes to onRow at once, before the
      // shared buffer is overwritten.
      if (passes == 1) {
        onRow(y, std::span<const std::uint8_t>(row, rowBytes));
      }
    }
  }
  if (passes > 1) {
    for (std::int32_t y = 0; y < info.Height; ++y) {
      onRow(y, std::span<const std::uint8_t>(rowAt(y), rowBytes));
    }
  }
}

// For 1-bit images: whether sample value 0 and value 1 print black, after transparency is
// drawn over white.
std::array<bool, 2> BlackOfOneBitValues(const PngDecoder& decoder, const Header& header) {
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  png_color_16p transparentGrey = nullptr;
  const bool hasTransparency =
      png_get_tRNS(decoder.Png(), decoder.Info(), &alphas, &alphaCount, &transparentGrey) != 0;
  if (header.colourType == PNG_COLOR_TYPE_GRAY) {
    std::array<bool, 2> black{true, false};
    // A tRNS grey value of 0 or 1 marks that sample as transparent, so it prints white; larger
    // values cannot match a 1-bit sample.
    if (hasTransparency && transparentGrey != nullptr && transparentGrey->gray <= 1) {
      black[transparentGrey->gray] = false;
    }
    return black;
  }
  png_colorp palette = nullptr;
  int paletteSize = 0;
  png_get_PLTE(decoder.Png(), decoder.Info(), &palette, &paletteSize);
  std::array<bool, 2> black{true, true};  // an index without an entry draws as black
  // Only indexes 0 and 1 can occur. An index with no tRNS alpha counts as opaque, and the
  // composited colour prints black when its grey level is below 128.
  for (int i = 0; i < 2 && i < paletteSize; ++i) {
    const std::uint32_t alpha = hasTransparency && i < alphaCount ? alphas[i] : 255;
    black[i] = GreyLevel(OverWhite(palette[i].red, alpha), OverWhite(palette[i].green, alpha),
                         OverWhite(palette[i].blue, alpha)) < 128;
  }
  return black;
}

BilevelBitmap DecodeBilevel(PngDecoder& decoder, const Header& header, const ImageInfo& info) {
  const std::array<bool, 2> black = BlackOfOneBitValues(decoder, header);
  BilevelBitmap bitmap(info.Width, info.Height);
  // Keeps the leading bits that hold pixels in the last byte. For width 10: (8 − 2) % 8 = 6, and
  // 0xFF << 6 = 0xC0 keeps 2 bits. For width 16 the shift is 0 and the whole byte stays.
  const auto lastByteMask = static_cast<std::uint8_t>(0xFF << ((8 - info.Width % 8) % 8));
  ReadRows(decoder, info, [&](std::int32_t y, std::span<const std::uint8_t> in) {
    auto out = bitmap.Row(y);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // A set output bit means black. The bit is set where the sample is 1 and value 1 prints
      // black, or where the sample is 0 and value 0 prints black. If both values print black,
      // every bit is set; if neither does, none are.
      out[i] = static_cast<std::uint8_t>((black[1] ? in[i] : 0) | (black[0] ? ~in[i] : 0));
    }
    out.back() &= lastByteMask;  // padding bits stay white
  });
  return bitmap;
}

GreyBitmap DecodeGrey(PngDecoder& decoder, const ImageInfo& info) {
  decoder.Guarded("cannot decode PNG", [&] {
    // After these two transforms each sample is one byte, whether the source depth was 1, 2, 4 or
    // 16.
    png_set_expand_gray_1_2_4_to_8(decoder.Png());
    png_set_scale_16(decoder.Png());
  });
  GreyBitmap bitmap(info.Width, info.Height);
  ReadRows(decoder, info, [&](std::int32_t y, std::span<const std::uint8_t> in) {
    std::copy_n(in.data(), bitmap.Stride(), bitmap.Row(y).data());
  });
  return bitmap;
}

RgbBitmap DecodeRgb(PngDecoder& decoder, const ImageInfo& info) {
  decoder.Guarded("cannot decode PNG", [&] {
    png_structp png = decoder.Png();
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    // Together these give rows of RGB, or RGBA when the image has alpha or a tRNS chunk, at 8 bits
    // per sample.
    png_set_tRNS_to_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_scale_16(png);
  });
  RgbBitmap bitmap(info.Width, info.Height);
  ReadRows(decoder, info, [&](std::int32_t y, std::span<const std::uint8_t> in) {
    auto out = bitmap.Row(y);
    // The row lengths differ only by the alpha byte, 3 against 4 bytes per pixel.
    if (in.size() == out.size()) {  // no alpha channel
      std::copy_n(in.data(), out.size(), out.data());
      return;
    }
    for (std::int32_t x = 0; x < info.Width; ++x) {
      const std::uint8_t* pixel = in.data() + 4 * x;
      for (int c = 0; c < 3; ++c) {
        out[3 * x + c] = OverWhite(pixel[c], pixel[3]);
      }
    }
  });
  return bitmap;
}

DecodedImage Decode(PngDecoder& decoder) {
  const Header header = ReadHeader(decoder);
  DecodedImage image;
  image.info = InfoOf(decoder, header);
  const bool oneBit = header.bitDepth == 1 && (header.colourType == PNG_COLOR_TYPE_GRAY ||
                                               header.colourType == PNG_COLOR_TYPE_PALETTE);
  // Grey with a tRNS key goes to the RGB path, where the transparent level is drawn over white.
  const bool opaqueGrey = header.colourType == PNG_COLOR_TYPE_GRAY &&
                          png_get_valid(decoder.Png(), decoder.Info(), PNG_INFO_tRNS) == 0;
  // One-bit grey with tRNS still goes here, because BlackOfOneBitValues takes the key into
  // account.
  if (oneBit) {
    image.bitmap = DecodeBilevel(decoder, header, image.info);
  } else if (opaqueGrey) {
    image.bitmap = DecodeGrey(decoder, image.info);
  } else {
    image.bitmap = DecodeRgb(decoder, image.info);
  }
  return image;
}

}  // namespace

// PNG holds one image, so the index argument is not used.
ImageInfo ReadPngInfo(const std::string& path, int) {
  PngDecoder decoder(path);
  return InfoOf(decoder, ReadHeader(decoder));
}

DecodedImage DecodePng(const std::string& path, int) {
  PngDecoder decoder(path);
  return Decode(decoder);
}

// The span is held, not copied, by the decoder, so the bytes must outlive this call.
DecodedImage DecodePngFromMemory(std::span<const std::uint8_t> bytes) {
  PngDecoder decoder(bytes);
  return Decode(decoder);
}

}  // namespace pagefold
