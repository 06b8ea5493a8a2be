// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "image/exif_resolution.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"
#include "image/recorded_dpi.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

// An APP1 segment kept in the decompressor's memory.
struct KeptSegment {
  const JOCTET* data;
  unsigned length;
};

// libjpeg reports errors by calling error_exit, which must not return; ours jumps back to the
// guarded call that entered the library. Warnings about damaged compressed data are recorded,
// because libjpeg decodes on with grey filler where a reader of documents must refuse; while
// decoding they jump back at once, since a short file that declares a huge image would otherwise
// cost the whole decode before the refusal. A file that asks for more work than the limits of
// image_limits.h allow jumps back too, with a reason of its own.
struct JpegGuards {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to this member
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool dataDamaged;
  bool decoding;
  bool overLimit;
  int scansCounted;          // scans whose blocks are in scanBlocks
  std::uint64_t scanBlocks;  // blocks that the scans counted go over
  KeptSegment exif[kMaxJpegExifSegments];
  int exifCount;
};

JpegGuards* GuardsOf(j_common_ptr info) {
  return reinterpret_cast<JpegGuards*>(info->err);
}

[[noreturn]] void JumpOnError(j_common_ptr info) {
  JpegGuards* guards = GuardsOf(info);
  guards->manager.format_message(info, guards->message);
  std::longjmp(guards->jump, 1);
}

bool IsDataDamage(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void RecordWarning(j_common_ptr info, int level) {
  JpegGuards* guards = GuardsOf(info);
  if (level < 0 && !guards->dataDamaged && IsDataDamage(guards->manager.msg_code)) {
    guards->manager.format_message(info, guards->message);
    guards->dataDamaged = true;
  }
  if (guards->dataDamaged && guards->decoding) {
    std::longjmp(guards->jump, 1);
  }
}

// Ends the decoding of a file that asks for more work than the limits allow; the message says
// which limit.
[[noreturn]] void RefuseWork(JpegGuards* guards) {
  guards->overLimit = true;
  std::longjmp(guards->jump, 1);
}

std::uint64_t BlocksOf(const jpeg_component_info& component) {
  return std::uint64_t{component.width_in_blocks} * component.height_in_blocks;
}

// Called before each row of compressed data is read and each row is put out: a scan's blocks are
// counted as the scan begins, before any of its data is decoded.
void LimitScanWork(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  JpegGuards* guards = GuardsOf(info);
  if (decompress->input_scan_number == guards->scansCounted) {
    return;
  }
  guards->scansCounted = decompress->input_scan_number;
  if (guards->scansCounted > kMaxJpegScans) {
    std::snprintf(guards->message, sizeof guards->message, "JPEG解码工作量超出限制:扫描多于%d个",
                  kMaxJpegScans);
    RefuseWork(guards);
  }
  std::uint64_t imageBlocks = 0;
  for (int i = 0; i < decompress->num_components; ++i) {
    imageBlocks += BlocksOf(decompress->comp_info[i]);
  }
  for (int i = 0; i < decompress->comps_in_scan; ++i) {
    guards->scanBlocks += BlocksOf(*decompress->cur_comp_info[i]);
  }
  if (guards->scanBlocks > imageBlocks * kMaxJpegScanPasses) {
    std::snprintf(guards->message, sizeof guards->message,
                  "JPEG解码工作量超出限制:各次扫描合计多于全图%d遍", kMaxJpegScanPasses);
    RefuseWork(guards);
  }
}

// The next byte of the file for a marker processor. The file source never suspends: at the end
// of the file it supplies an end-of-image marker instead.
JOCTET NextByte(j_decompress_ptr info) {
  jpeg_source_mgr* source = info->src;
  if (source->bytes_in_buffer == 0 && !source->fill_input_buffer(info)) {
    ERREXIT(info, JERR_CANT_SUSPEND);
  }
  --source->bytes_in_buffer;
  return *source->next_input_byte++;
}

// APP1 segments that begin with the EXIF signature are kept, up to kMaxJpegExifSegments, without
// the signature; every other APP1 segment (XMP and the like) is passed over. libjpeg's own
// keeping would hold every segment and walk its whole list to add each one, so that a file of
// many tiny segments would cost time in the square of their number.
boolean KeepExifSegment(j_decompress_ptr info) {
  const auto common = reinterpret_cast<j_common_ptr>(info);
  JpegGuards* guards = GuardsOf(common);
  const unsigned high = NextByte(info);
  const unsigned length = high << 8 | NextByte(info);
  // A length too short to count itself stands for an empty segment, as libjpeg takes it.
  unsigned remaining = length >= 2 ? length - 2 : 0;
  if (guards->exifCount == kMaxJpegExifSegments || remaining <= sizeof kExifSignature) {
    info->src->skip_input_data(info, static_cast<long>(remaining));
    return TRUE;
  }
  bool exif = true;
  for (const std::uint8_t expected : kExifSignature) {
    exif = NextByte(info) == expected && exif;
  }
  remaining -= sizeof kExifSignature;
  if (!exif) {
    info->src->skip_input_data(info, static_cast<long>(remaining));
    return TRUE;
  }
  auto* data = static_cast<JOCTET*>(info->mem->alloc_large(common, JPOOL_IMAGE, remaining));
  for (unsigned i = 0; i < remaining; ++i) {
    data[i] = NextByte(info);
  }
  guards->exif[guards->exifCount++] = {data, remaining};
  return TRUE;
}

// Owns the decompressor once jpeg_create_decompress has succeeded.
struct DecompressHandle {
  jpeg_decompress_struct info{};
  bool created = false;

  DecompressHandle() = default;
  DecompressHandle(const DecompressHandle&) = delete;
  DecompressHandle& operator=(const DecompressHandle&) = delete;
  ~DecompressHandle() {
    if (created) {
      jpeg_destroy_decompress(&info);
    }
  }
};

// One decompressor over an open file. Every call into libjpeg goes through Guarded, whose
// frame holds the jump target; nothing between it and libjpeg has a destructor to skip.
class JpegDecoder {
 public:
  explicit JpegDecoder(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) {
      throw ImageReadError("cannot open " + path);
    }
    jpeg_decompress_struct& info = handle_.info;
    info.err = jpeg_std_error(&guards_.manager);
    guards_.manager.error_exit = JumpOnError;
    guards_.manager.emit_message = RecordWarning;
    guards_.progress.progress_monitor = LimitScanWork;
    Guarded("cannot set up JPEG decoding", [&] {
      jpeg_create_decompress(&info);
      handle_.created = true;
      info.progress = &guards_.progress;
      info.mem->max_memory_to_use = kMaxBitmapBytes;
      jpeg_stdio_src(&info, file_.get());
      jpeg_set_marker_processor(&info, JPEG_APP0 + 1, KeepExifSegment);
    });
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  jpeg_decompress_struct& Info() { return handle_.info; }
  std::span<const KeptSegment> ExifSegments() const {
    return {guards_.exif, static_cast<std::size_t>(guards_.exifCount)};
  }

  template <typename Call>
  void Guarded(const char* what, Call&& call) {
    if (setjmp(guards_.jump) != 0) {
      if (guards_.overLimit) {
        throw ImageLimitError(guards_.message);
      }
      throw ImageReadError(std::string(guards_.dataDamaged ? "damaged JPEG data" : what) + ": " +
                           guards_.message);
    }
    call();
  }

  // Raises for damage seen in the header; from here on damage ends the decode at once.
  void StartDecoding() {
    if (guards_.dataDamaged) {
      throw ImageReadError(std::string("damaged JPEG data: ") + guards_.message);
    }
    guards_.decoding = true;
  }

 private:
  // Destroyed in reverse order: the decompressor before its guards and its file.
  UniqueFile file_;
  JpegGuards guards_{};
  DecompressHandle handle_;
};

Resolution DensityOf(JpegDecoder& decoder) {
  const jpeg_decompress_struct& info = decoder.Info();
  if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2)) {
    const double perInch = info.density_unit == 2 ? kCentimetresPerInch : 1.0;
    const auto x = UsableDpi(info.X_density * perInch);
    const auto y = UsableDpi(info.Y_density * perInch);
    if (x || y) {
      return {x.value_or(kDefaultDpi), y.value_or(kDefaultDpi)};
    }
  }
  for (const KeptSegment& segment : decoder.ExifSegments()) {
    if (const auto resolution = ExifResolution({segment.data, segment.length})) {
      return *resolution;
    }
  }
  return {};
}

ImageInfo InfoAfterHeader(JpegDecoder& decoder) {
  const jpeg_decompress_struct& info = decoder.Info();
  if (info.image_width > kMaxImageDimension || info.image_height > kMaxImageDimension) {
    throw ImageLimitError("JPEG too large");
  }
  const Resolution resolution = DensityOf(decoder);
  ImageInfo result;
  result.Width = static_cast<std::int32_t>(info.image_width);
  result.Height = static_cast<std::int32_t>(info.image_height);
  result.DpiX = resolution.dpiX;
  result.DpiY = resolution.dpiY;
  result.BitsPerSample = info.data_precision;
  result.SamplesPerPixel = info.num_components;
  return result;
}

void ReadHeader(JpegDecoder& decoder) {
  decoder.Guarded("cannot read JPEG header", [&] { jpeg_read_header(&decoder.Info(), TRUE); });
}

GreyBitmap DecodeGrey(JpegDecoder& decoder, const ImageInfo& info) {
  GreyBitmap bitmap(info.Width, info.Height);
  decoder.Guarded("cannot decode JPEG", [&] {
    jpeg_decompress_struct& jpeg = decoder.Info();
    jpeg.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&jpeg);
    while (jpeg.output_scanline < jpeg.output_height) {
      JSAMPROW row = bitmap.Row(static_cast<std::int32_t>(jpeg.output_scanline)).data();
      jpeg_read_scanlines(&jpeg, &row, 1);
    }
  });
  return bitmap;
}

RgbBitmap DecodeRgb(JpegDecoder& decoder, const ImageInfo& info) {
  RgbBitmap bitmap(info.Width, info.Height);
  decoder.Guarded("cannot decode JPEG", [&] {
    jpeg_decompress_struct& jpeg = decoder.Info();
    jpeg.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg);
    while (jpeg.output_scanline < jpeg.output_height) {
      JSAMPROW row = bitmap.Row(static_cast<std::int32_t>(jpeg.output_scanline)).data();
      jpeg_read_scanlines(&jpeg, &row, 1);
    }
  });
  return bitmap;
}

// Four-channel data comes from Adobe software, which stores CMYK (and YCCK, which libjpeg
// turns into CMYK) inverted: 255 is no ink. Without the Adobe marker, 0 is no ink.
RgbBitmap DecodeCmyk(JpegDecoder& decoder, const ImageInfo& info) {
  RgbBitmap bitmap(info.Width, info.Height);
  std::vector<std::uint8_t> cmyk(CheckedBitmapBytes(info.Width, 1, 32));
  const bool inverted = decoder.Info().saw_Adobe_marker;
  decoder.Guarded("cannot decode JPEG", [&] {
    jpeg_decompress_struct& jpeg = decoder.Info();
    jpeg.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&jpeg);
    while (jpeg.output_scanline < jpeg.output_height) {
      const auto y = static_cast<std::int32_t>(jpeg.output_scanline);
      JSAMPROW row = cmyk.data();
      jpeg_read_scanlines(&jpeg, &row, 1);
      auto out = bitmap.Row(y);
      for (std::int32_t x = 0; x < info.Width; ++x) {
        const std::uint8_t* ink = cmyk.data() + 4 * x;
        const auto paper = [&](int channel) {
          return inverted ? ink[channel] : 255 - ink[channel];
        };
        for (int c = 0; c < 3; ++c) {
          out[3 * x + c] = static_cast<std::uint8_t>((paper(c) * paper(3) + 127) / 255);
        }
      }
    }
  });
  return bitmap;
}

}  // namespace

ImageInfo ReadJpegInfo(const std::string& path, int) {
  JpegDecoder decoder(path);
  ReadHeader(decoder);
  return InfoAfterHeader(decoder);
}

DecodedImage DecodeJpeg(const std::string& path, int) {
  JpegDecoder decoder(path);
  ReadHeader(decoder);
  DecodedImage image;
  image.info = InfoAfterHeader(decoder);
  const int components = decoder.Info().num_components;
  CheckedBitmapBytes(image.info.Width, image.info.Height, 8 * components);
  decoder.StartDecoding();
  if (components == 1) {
    image.bitmap = DecodeGrey(decoder, image.info);
  } else if (components == 3) {
    image.bitmap = DecodeRgb(decoder, image.info);
  } else if (components == 4) {
    image.bitmap = DecodeCmyk(decoder, image.info);
  } else {
    throw ImageReadError("JPEG with " + std::to_string(components) + " components");
  }
  return image;
}

}  // namespace pagefold
