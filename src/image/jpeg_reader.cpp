// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>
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

// A progressive file can hold any number of scans, each re-reading the whole coefficient
// buffer; real encoders use a dozen, so many hundreds mean a hostile file.
constexpr int kMaxScans = 500;
constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

// libjpeg reports errors by calling error_exit, which must not return; ours jumps back to the
// guarded call that entered the library. Warnings about damaged compressed data are recorded,
// because libjpeg decodes on with grey filler where a reader of documents must refuse; while
// decoding they jump back at once, since a short file that declares a huge image would otherwise
// cost the whole decode before the refusal.
struct JpegErrors {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to this member
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool dataDamaged;
  bool decoding;
};

JpegErrors* ErrorsOf(j_common_ptr info) {
  return reinterpret_cast<JpegErrors*>(info->err);
}

[[noreturn]] void JumpOnError(j_common_ptr info) {
  JpegErrors* errors = ErrorsOf(info);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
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
  JpegErrors* errors = ErrorsOf(info);
  if (level < 0 && !errors->dataDamaged && IsDataDamage(errors->manager.msg_code)) {
    errors->manager.format_message(info, errors->message);
    errors->dataDamaged = true;
  }
  if (errors->dataDamaged && errors->decoding) {
    std::longjmp(errors->jump, 1);
  }
}

void LimitScans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    JpegErrors* errors = ErrorsOf(info);
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
    std::longjmp(errors->jump, 1);
  }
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
    info.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = JumpOnError;
    errors_.manager.emit_message = RecordWarning;
    errors_.progress.progress_monitor = LimitScans;
    Guarded("cannot set up JPEG decoding", [&] {
      jpeg_create_decompress(&info);
      handle_.created = true;
      info.progress = &errors_.progress;
      info.mem->max_memory_to_use = kMaxBitmapBytes;
      jpeg_stdio_src(&info, file_.get());
      jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    });
  }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  jpeg_decompress_struct& Info() { return handle_.info; }

  template <typename Call>
  void Guarded(const char* what, Call&& call) {
    if (setjmp(errors_.jump) != 0) {
      throw ImageReadError(std::string(errors_.dataDamaged ? "damaged JPEG data" : what) + ": " +
                           errors_.message);
    }
    call();
  }

  // Raises for damage seen in the header; from here on damage ends the decode at once.
  void StartDecoding() {
    if (errors_.dataDamaged) {
      throw ImageReadError(std::string("damaged JPEG data: ") + errors_.message);
    }
    errors_.decoding = true;
  }

 private:
  // Destroyed in reverse order: the decompressor before its error manager and its file.
  UniqueFile file_;
  JpegErrors errors_{};
  DecompressHandle handle_;
};

Resolution DensityOf(const jpeg_decompress_struct& info) {
  if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2)) {
    const double perInch = info.density_unit == 2 ? kCentimetresPerInch : 1.0;
    const auto x = UsableDpi(info.X_density * perInch);
    const auto y = UsableDpi(info.Y_density * perInch);
    if (x || y) {
      return {x.value_or(kDefaultDpi), y.value_or(kDefaultDpi)};
    }
  }
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1 && marker->data_length > sizeof kExifSignature &&
        std::memcmp(marker->data, kExifSignature, sizeof kExifSignature) == 0) {
      const std::span<const std::uint8_t> block(marker->data + sizeof kExifSignature,
                                                marker->data_length - sizeof kExifSignature);
      if (const auto resolution = ExifResolution(block)) {
        return *resolution;
      }
    }
  }
  return {};
}

ImageInfo InfoAfterHeader(const jpeg_decompress_struct& info) {
  if (info.image_width > kMaxImageDimension || info.image_height > kMaxImageDimension) {
    throw ImageLimitError("JPEG too large");
  }
  const Resolution resolution = DensityOf(info);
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
  return InfoAfterHeader(decoder.Info());
}

DecodedImage DecodeJpeg(const std::string& path, int) {
  JpegDecoder decoder(path);
  ReadHeader(decoder);
  DecodedImage image;
  image.info = InfoAfterHeader(decoder.Info());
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
