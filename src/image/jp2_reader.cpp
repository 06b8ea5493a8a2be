/*
 * Reads JPEG 2000 files, either JP2 box files or raw code streams, through OpenJPEG. Jp2Decoder
 * opens the file and reads its header in its constructor. ReadJp2Info stops after the header.
 * DecodeJp2 also checks memory limits and decodes, then turns the components into an 8-bit grey or
 * RGB bitmap through ComponentView, converting CMYK and sYCC and drawing any alpha component over
 * white. The resolution is not taken from OpenJPEG; Jp2Resolution rereads the file's boxes for it.
 * Neither entry point uses its image index.
 */
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/alpha_over_white.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"
#include "image/jp2_resolution.h"
#include "image/opj_handles.h"

namespace pagefold {
namespace {

// OpenJPEG reports through callbacks; the first error is kept for our message. The buffer is
// plain storage because the callback runs inside OpenJPEG's C frames.
struct OpjMessages {
  // Messages longer than the buffer are cut short by snprintf rather than overflowing it.
  char firstError[256] = {};
};

void KeepFirstError(const char* text, void* user) {
  auto* messages = static_cast<OpjMessages*>(user);
  // Only an empty buffer is written, so any later errors are dropped and the message reports the
  // first one.
  if (messages->firstError[0] == '\0') {
    std::snprintf(messages->firstError, sizeof messages->firstError, "%s", text);
    // OpenJPEG ends its messages with a line feed.
    messages->firstError[std::strcspn(messages->firstError, "\n")] = '\0';
  }
}

// Info and warning messages are discarded; only errors reach Fail.
void DropMessage(const char*, void*) {}

// The box file starts with the 12-byte signature box; a raw code stream with SOC then SIZ.
CODEC_FORMAT CodecOfFile(const std::string& path) {
  constexpr std::uint8_t kJp2Signature[] = {0,   0,   0,    0x0C, 'j',  'P',
                                            ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  constexpr std::uint8_t kCodeStreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};
  std::array<std::uint8_t, 12> head{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  // A file shorter than 12 bytes can still match as a raw code stream if it has 4 matching bytes.
  // A file that cannot be opened reads nothing and reaches the error.
  if (in.gcount() == 12 && std::memcmp(head.data(), kJp2Signature, 12) == 0) {
    return OPJ_CODEC_JP2;
  }
  if (in.gcount() >= 4 && std::memcmp(head.data(), kCodeStreamStart, 4) == 0) {
    return OPJ_CODEC_J2K;
  }
  throw ImageReadError("not a JPEG 2000 file");
}

// One OpenJPEG decoder with the header of its file read.
class Jp2Decoder {
 public:
  explicit Jp2Decoder(const std::string& path) {
    // The format is checked first, so a file that is not JPEG 2000 raises before any OpenJPEG
    // object exists.
    const CODEC_FORMAT format = CodecOfFile(path);
    stream_.reset(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
    if (!stream_) {
      throw ImageReadError("cannot open " + path);
    }
    codec_.reset(opj_create_decompress(format));
    if (!codec_) {
      throw ImageReadError("cannot set up JPEG 2000 decoding");
    }
    // The handlers are set before setup and header reading, so errors from those steps already
    // land in messages_.
    opj_set_info_handler(codec_.get(), DropMessage, nullptr);
    opj_set_warning_handler(codec_.get(), DropMessage, nullptr);
    opj_set_error_handler(codec_.get(), KeepFirstError, &messages_);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec_.get(), &parameters)) {
      Fail("cannot set up JPEG 2000 decoding");
    }
    opj_image_t* image = nullptr;
    const bool read = opj_read_header(stream_.get(), codec_.get(), &image);
    // Ownership is taken even when reading failed, so a partly built image is still freed when
    // Fail throws.
    image_.reset(image);
    // Later code reads comps[0] unconditionally, so an image with no components is rejected here.
    if (!read || !image_ || image_->numcomps == 0 || image_->comps == nullptr) {
      Fail("cannot read JPEG 2000 header");
    }
    // After construction, Width and Height are therefore always at least 1.
    if (image_->x1 <= image_->x0 || image_->y1 <= image_->y0) {
      Fail("JPEG 2000 image without a size");
    }
  }
  Jp2Decoder(const Jp2Decoder&) = delete;
  Jp2Decoder& operator=(const Jp2Decoder&) = delete;

  const opj_image_t& Image() const { return *image_; }
  // The coordinates are unsigned 32-bit values; widening before subtracting keeps the result
  // exact.
  std::int64_t Width() const { return std::int64_t{image_->x1} - image_->x0; }
  std::int64_t Height() const { return std::int64_t{image_->y1} - image_->y0; }

  // Component buffers are 32-bit integers each; their total is checked before OpenJPEG
  // allocates them.
  void Decode() {
    // The largest possible output, 24-bit RGB, is checked against the bitmap limits before
    // anything is decoded.
    CheckedBitmapBytes(Width(), Height(), 24);
    std::int64_t componentBytes = 0;
    for (OPJ_UINT32 c = 0; c < image_->numcomps; ++c) {
      const opj_image_comp_t& comp = image_->comps[c];
      if (comp.dx == 0 || comp.dy == 0) {
        Fail("JPEG 2000 component without sampling");
      }
      // The +1 rounds each dimension up. Example: a 1001 x 1001 image with dx = dy = 2 counts 501
      // * 501 * 4 = 1,004,004 bytes.
      componentBytes += (Width() / comp.dx + 1) * (Height() / comp.dy + 1) * 4;
      // The running total is checked after each component, so the check stops at the first one
      // that exceeds the limit.
      if (componentBytes > kMaxBitmapBytes) {
        throw ImageLimitError("JPEG 2000 components need too much memory");
      }
    }
    // A failure in either call raises with OpenJPEG's first error message attached.
    if (!opj_decode(codec_.get(), stream_.get(), image_.get()) ||
        !opj_end_decompress(codec_.get(), stream_.get())) {
      Fail("cannot decode JPEG 2000");
    }
    for (OPJ_UINT32 c = 0; c < image_->numcomps; ++c) {
      const opj_image_comp_t& comp = image_->comps[c];
      // ComponentView computes 1 << prec in 64 bits and divides by 2^prec - 1. A precision of 1 to
      // 31 keeps the shift in range and the divisor nonzero. A nonzero w and h keep Clamp's count
      // - 1 from wrapping.
      if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.prec == 0 || comp.prec > 31) {
        Fail("JPEG 2000 component without data");
      }
    }
  }

  // Example: "cannot decode JPEG 2000: " followed by the kept OpenJPEG error, or the plain text
  // when OpenJPEG reported none.
  [[noreturn]] void Fail(const std::string& what) const {
    throw ImageReadError(messages_.firstError[0] != '\0' ? what + ": " + messages_.firstError
                                                         : what);
  }

 private:
  OpjMessages messages_;  // declared first: the codec refers to it until destroyed
  UniqueOpjStream stream_;
  UniqueOpjCodec codec_;
  UniqueOpjImage image_;
};

// One decoded component seen on the image grid at 8 bits: signed samples are shifted to
// unsigned, precision scaled, subsampled components stretched.
class ComponentView {
 public:
  // The component column for each image column is worked out once here, so ForRow only has to
  // index.
  ComponentView(const opj_image_t& image, const opj_image_comp_t& comp, std::int32_t width)
      : comp_(comp), columns_(static_cast<std::size_t>(width)), imageY0_(image.y0) {
    for (std::int32_t x = 0; x < width; ++x) {
      // Example: with image.x0 = 0, dx = 2 and comp.x0 = 0, image columns 0 and 1 read component
      // column 0, and columns 2 and 3 read column 1.
      columns_[x] = Clamp((image.x0 + static_cast<std::uint32_t>(x)) / comp.dx, comp.x0, comp.w);
    }
    // Example: prec 12 gives maxValue 4095. A signed prec 8 gives offset 128, which moves
    // -128..127 to 0..255.
    maxValue_ = (std::int64_t{1} << comp.prec) - 1;
    offset_ = comp.sgnd ? std::int64_t{1} << (comp.prec - 1) : 0;
  }

  // The samples of image row y, one per image column.
  template <typename Put>
  void ForRow(std::int32_t y, Put&& put) const {
    // Rows use the same mapping as columns, through dy and the component's y origin.
    const std::uint32_t row =
        Clamp((imageY0_ + static_cast<std::uint32_t>(y)) / comp_.dy, comp_.y0, comp_.h);
    const OPJ_INT32* samples = comp_.data + static_cast<std::size_t>(row) * comp_.w;
    for (std::size_t x = 0; x < columns_.size(); ++x) {
      put(x, Level(samples[columns_[x]]));
    }
  }

 private:
  static std::uint32_t Clamp(std::uint32_t gridIndex, std::uint32_t origin, std::uint32_t count) {
    // Indexes before the origin read the first sample, and indexes past the end read the last one.
    return gridIndex < origin ? 0 : std::min(gridIndex - origin, count - 1);
  }

  std::uint8_t Level(OPJ_INT32 sample) const {
    const std::int64_t value = std::clamp<std::int64_t>(sample + offset_, 0, maxValue_);
    // 8-bit samples pass through unchanged. Other precisions are rounded to nearest. Example at 12
    // bits: 2048 becomes (2048 * 255 + 2047) / 4095 = 128.
    if (comp_.prec == 8) {
      return static_cast<std::uint8_t>(value);
    }
    return static_cast<std::uint8_t>((value * 255 + maxValue_ / 2) / maxValue_);
  }

  const opj_image_comp_t& comp_;
  std::vector<std::uint32_t> columns_;
  std::uint32_t imageY0_;
  std::int64_t maxValue_ = 255;
  std::int64_t offset_ = 0;
};

// Which component carries opacity: the one the file marks as such, else the last of two or
// four colour-less components by position.
int AlphaComponent(const opj_image_t& image) {
  // A component the file explicitly marks as alpha takes precedence; if several are marked, the
  // first one wins.
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    if (image.comps[c].alpha != 0) {
      return static_cast<int>(c);
    }
  }
  // Two components are read as grey plus alpha, and four non-CMYK components as colour plus alpha.
  // Three components, or CMYK with four, have no alpha by position.
  if (image.numcomps == 2 || (image.numcomps == 4 && image.color_space != OPJ_CLRSPC_CMYK)) {
    return static_cast<int>(image.numcomps) - 1;
  }
  return -1;
}

std::uint8_t ClampToByte(double value) {
  // Adding 0.5 and then truncating rounds to nearest. The clamp comes before the cast, so negative
  // results become 0 and large ones 255.
  return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// ITU-R BT.601 full-range YCbCr, as sYCC defines it.
void YccToRgb(std::uint8_t* pixel) {
  // The pixel bytes arrive in the order Y, Cb, Cr. Example: Y = Cb = Cr = 128 gives grey 128 on
  // all three channels.
  const double y = pixel[0];
  const double cb = pixel[1] - 128.0;
  const double cr = pixel[2] - 128.0;
  pixel[0] = ClampToByte(y + 1.402 * cr);
  pixel[1] = ClampToByte(y - 0.344136 * cb - 0.714136 * cr);
  pixel[2] = ClampToByte(y + 1.772 * cb);
}

GreyBitmap GreyOf(const opj_image_t& image, std::int32_t width, std::int32_t height, int alpha) {
  GreyBitmap bitmap(width, height);
  const ComponentView grey(image, image.comps[0], width);
  for (std::int32_t y = 0; y < height; ++y) {
    auto out = bitmap.Row(y);
    grey.ForRow(y, [&](std::size_t x, std::uint8_t level) { out[x] = level; });
    // An alpha index of 0 would be the grey component itself, so only later components are drawn
    // over white.
    if (alpha > 0) {
      ComponentView(image, image.comps[alpha], width).ForRow(y, [&](std::size_t x, std::uint8_t a) {
        out[x] = OverWhite(out[x], a);
      });
    }
  }
  return bitmap;
}

RgbBitmap RgbOf(const opj_image_t& image, std::int32_t width, std::int32_t height, int alpha) {
  RgbBitmap bitmap(width, height);
  const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK && image.numcomps >= 4;
  const bool ycc = image.color_space == OPJ_CLRSPC_SYCC;
  std::vector<ComponentView> channels;
  for (int c = 0; c < (cmyk ? 4 : 3); ++c) {
    channels.emplace_back(image, image.comps[c], width);
  }
  // The buffer for the K channel is allocated only for CMYK images.
  std::vector<std::uint8_t> black(cmyk ? static_cast<std::size_t>(width) : 0);
  for (std::int32_t y = 0; y < height; ++y) {
    auto out = bitmap.Row(y);
    for (int c = 0; c < 3; ++c) {
      channels[c].ForRow(y, [&](std::size_t x, std::uint8_t level) { out[3 * x + c] = level; });
    }
    if (cmyk) {  // 0 is no ink
      channels[3].ForRow(y, [&](std::size_t x, std::uint8_t level) { black[x] = level; });
      // Each channel becomes (255 - ink) * (255 - K) / 255, rounded. Example: C = 0 and K = 128
      // gives (255 * 127 + 127) / 255 = 127.
      for (std::int32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          out[3 * x + c] =
              static_cast<std::uint8_t>(((255 - out[3 * x + c]) * (255 - black[x]) + 127) / 255);
        }
      }
    }
    // The steps run in a fixed order: CMYK conversion, then sYCC conversion, then alpha
    // compositing on the finished RGB values.
    if (ycc) {
      for (std::int32_t x = 0; x < width; ++x) {
        YccToRgb(out.data() + 3 * x);
      }
    }
    if (alpha > 0) {
      ComponentView(image, image.comps[alpha], width).ForRow(y, [&](std::size_t x, std::uint8_t a) {
        for (int c = 0; c < 3; ++c) {
          out[3 * x + c] = OverWhite(out[3 * x + c], a);
        }
      });
    }
  }
  return bitmap;
}

ImageInfo InfoOf(const Jp2Decoder& decoder, const std::string& path) {
  // The size limit is checked before the values are narrowed to int32, so the casts below cannot
  // truncate. Both the info path and the decode path pass through here.
  if (decoder.Width() > kMaxImageDimension || decoder.Height() > kMaxImageDimension) {
    throw ImageLimitError("JPEG 2000 image too large");
  }
  const opj_image_t& image = decoder.Image();
  // A file without a usable resolution box gets a default-constructed Resolution.
  const Resolution resolution = Jp2Resolution(path).value_or(Resolution{});
  ImageInfo info;
  info.Width = static_cast<std::int32_t>(decoder.Width());
  info.Height = static_cast<std::int32_t>(decoder.Height());
  info.DpiX = resolution.dpiX;
  info.DpiY = resolution.dpiY;
  // The precision reported is that of the first component only, before it is scaled to 8 bits.
  info.BitsPerSample = static_cast<std::int32_t>(image.comps[0].prec);
  // The sample count includes any alpha component.
  info.SamplesPerPixel = static_cast<std::int32_t>(image.numcomps);
  return info;
}

}  // namespace

ImageInfo ReadJp2Info(const std::string& path, int) {
  const Jp2Decoder decoder(path);
  return InfoOf(decoder, path);
}

DecodedImage DecodeJp2(const std::string& path, int) {
  Jp2Decoder decoder(path);
  DecodedImage result;
  // The dimension limit is checked before Decode allocates any component buffers.
  result.info = InfoOf(decoder, path);
  decoder.Decode();
  const opj_image_t& image = decoder.Image();
  const int alpha = AlphaComponent(image);
  // Example: four-component RGBA gives 3 colour components and an RGB bitmap; grey plus alpha
  // gives 1 and a grey bitmap.
  const int colourComponents = static_cast<int>(image.numcomps) - (alpha >= 0 ? 1 : 0);
  // A declared grey colour space gives a grey bitmap from the first component, even when there are
  // three or more colour components.
  if (colourComponents >= 3 && image.color_space != OPJ_CLRSPC_GRAY) {
    result.bitmap = RgbOf(image, result.info.Width, result.info.Height, alpha);
  } else {
    result.bitmap = GreyOf(image, result.info.Width, result.info.Height, alpha);
  }
  return result;
}

}  // namespace pagefold
