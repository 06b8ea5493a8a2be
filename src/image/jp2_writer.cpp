#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/contone_samples.h"
#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/opj_handles.h"
#include "image/pending_file.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

// Five wavelet levels (six resolutions) suit a page scan: at 300 dpi the smallest resolution of
// an A4 page is still about 78 x 110 pixels. Smaller images get fewer levels, as every level
// halves the image.
constexpr int kMaxResolutions = 6;
// The largest code-block the standard allows; fewer, larger blocks encode fastest.
constexpr int kCodeBlockSize = 64;

// OpenJPEG's callbacks are C frames: nothing may throw out of them.
void KeepFirstError(const char* message, void* clientData) {
  auto* firstError = static_cast<std::string*>(clientData);
  try {
    if (firstError->empty()) {
      firstError->assign(message);
      while (!firstError->empty() && firstError->back() == '\n') {
        firstError->pop_back();
      }
    }
  } catch (...) {
    // Out of memory while keeping a message: the failure itself is still reported.
  }
}

void DropMessage(const char*, void*) {}

// The encoded file collects in memory: the encoder seeks back to complete box lengths, and the
// resolution box is added to the header afterwards.
struct MemorySink {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T count, void* userData) {
  auto* sink = static_cast<MemorySink*>(userData);
  try {
    if (sink->position + count > sink->bytes.size()) {
      sink->bytes.resize(sink->position + count);
    }
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  std::memcpy(sink->bytes.data() + sink->position, buffer, count);
  sink->position += count;
  return count;
}

OPJ_OFF_T SinkSkip(OPJ_OFF_T count, void* userData) {
  auto* sink = static_cast<MemorySink*>(userData);
  if (count < 0 && static_cast<std::size_t>(-count) > sink->position) {
    return -1;
  }
  sink->position += count;
  return count;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T offset, void* userData) {
  if (offset < 0) {
    return OPJ_FALSE;
  }
  static_cast<MemorySink*>(userData)->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

// The encoder takes the page in tiles: OpenJPEG holds a tile's samples as 32-bit integers
// several times over while encoding, which for a whole page in one tile costs over 20 bytes a
// pixel. A page that fits one tile stays in one tile.
constexpr std::int32_t kTileSize = 2048;

// The image without sample buffers: opj_write_tile takes each tile's samples.
UniqueOpjImage MakeTiledImage(const ContoneSamples& samples) {
  const int components = samples.Components();
  std::vector<opj_image_cmptparm_t> parameters(components);
  for (opj_image_cmptparm_t& parameter : parameters) {
    parameter.dx = 1;
    parameter.dy = 1;
    parameter.w = static_cast<OPJ_UINT32>(samples.Width());
    parameter.h = static_cast<OPJ_UINT32>(samples.Height());
    parameter.prec = 8;
    parameter.sgnd = 0;
  }
  UniqueOpjImage image(opj_image_tile_create(static_cast<OPJ_UINT32>(components), parameters.data(),
                                             components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
  if (!image) {
    throw ImageWriteError("out of memory for the JPEG 2000 image");
  }
  image->x0 = 0;
  image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(samples.Width());
  image->y1 = static_cast<OPJ_UINT32>(samples.Height());
  return image;
}

struct TileArea {
  std::int32_t x0, y0, x1, y1;
  std::size_t Pixels() const { return static_cast<std::size_t>(x1 - x0) * (y1 - y0); }
};

// One byte a sample, each component's plane after the other's, as opj_write_tile takes 8-bit
// components.
void FillTile(const ContoneSamples& samples, TileArea area, std::vector<OPJ_BYTE>& planes) {
  const int components = samples.Components();
  const std::size_t planeSize = area.Pixels();
  planes.resize(planeSize * components);
  const std::int32_t width = area.x1 - area.x0;
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    const std::uint8_t* row = samples.Row(y) + static_cast<std::size_t>(area.x0) * components;
    OPJ_BYTE* out = planes.data() + static_cast<std::size_t>(y - area.y0) * width;
    if (components == 1) {
      std::memcpy(out, row, static_cast<std::size_t>(width));
      continue;
    }
    for (std::int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        out[c * planeSize + x] = row[static_cast<std::size_t>(x) * components + c];
      }
    }
  }
}

int ResolutionCount(std::int32_t width, std::int32_t height) {
  int count = 1;
  while (count < kMaxResolutions && (std::min(width, height) >> count) > 0) {
    ++count;
  }
  return count;
}

opj_cparameters_t EncoderParameters(const ContoneSamples& samples, double rate) {
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  if (rate >= 1.0) {
    // Rate 0 asks for every bit; with the reversible 5/3 wavelet that is lossless.
    parameters.tcp_rates[0] = 0;
    parameters.irreversible = 0;
  } else {
    // OpenJPEG takes the compression ratio, uncompressed size over compressed size.
    parameters.tcp_rates[0] = static_cast<float>(1.0 / rate);
    parameters.irreversible = 1;
  }
  parameters.tcp_mct = samples.Components() == 3 ? 1 : 0;
  parameters.numresolution = ResolutionCount(samples.Width(), samples.Height());
  parameters.cblockw_init = kCodeBlockSize;
  parameters.cblockh_init = kCodeBlockSize;
  parameters.tile_size_on = OPJ_TRUE;
  parameters.cp_tdx = std::min(samples.Width(), kTileSize);
  parameters.cp_tdy = std::min(samples.Height(), kTileSize);
  return parameters;
}

MemorySink Encode(const ContoneSamples& samples, double rate) {
  std::string firstError;
  const auto fail = [&firstError](const std::string& what) {
    return ImageWriteError(firstError.empty() ? what : what + ": " + firstError);
  };

  const UniqueOpjImage image = MakeTiledImage(samples);
  const UniqueOpjCodec codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) {
    throw ImageWriteError("cannot create the JPEG 2000 encoder");
  }
  opj_set_error_handler(codec.get(), KeepFirstError, &firstError);
  opj_set_warning_handler(codec.get(), DropMessage, nullptr);
  opj_set_info_handler(codec.get(), DropMessage, nullptr);

  opj_cparameters_t parameters = EncoderParameters(samples, rate);
  if (!opj_setup_encoder(codec.get(), &parameters, image.get())) {
    throw fail("cannot set up the JPEG 2000 encoder");
  }
  // OpenJPEG encodes code-blocks on several threads since 2.4.0; a library without thread
  // support refuses, and then the page is encoded on one thread.
  opj_codec_set_threads(codec.get(),
                        static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

  MemorySink sink;
  const UniqueOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) {
    throw ImageWriteError("cannot create the JPEG 2000 stream");
  }
  opj_stream_set_write_function(stream.get(), SinkWrite);
  opj_stream_set_skip_function(stream.get(), SinkSkip);
  opj_stream_set_seek_function(stream.get(), SinkSeek);
  opj_stream_set_user_data(stream.get(), &sink, nullptr);

  if (!opj_start_compress(codec.get(), image.get(), stream.get())) {
    throw fail("JPEG 2000 encoding failed");
  }
  // Tiles go in raster order, the order the code stream numbers them.
  std::vector<OPJ_BYTE> tile;
  OPJ_UINT32 index = 0;
  for (std::int32_t y0 = 0; y0 < samples.Height(); y0 += parameters.cp_tdy) {
    for (std::int32_t x0 = 0; x0 < samples.Width(); x0 += parameters.cp_tdx) {
      const TileArea area{x0, y0, std::min(samples.Width(), x0 + parameters.cp_tdx),
                          std::min(samples.Height(), y0 + parameters.cp_tdy)};
      FillTile(samples, area, tile);
      if (!opj_write_tile(codec.get(), index++, tile.data(), static_cast<OPJ_UINT32>(tile.size()),
                          stream.get())) {
        throw fail("JPEG 2000 encoding failed");
      }
    }
  }
  if (!opj_end_compress(codec.get(), stream.get())) {
    throw fail("JPEG 2000 encoding failed");
  }
  return sink;
}

void PutBigEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

std::uint32_t BigEndian32(const std::uint8_t* in) {
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
         in[3];
}

// A Resolution box holding a capture resolution box (ISO/IEC 15444-1, I.5.3.7). Each
// resolution is N / D * 10^E grid points per metre; with D = 254 and E = 4 that is exactly dpi
// N, since an inch is 0.0254 m. Empty when a resolution does not fit the 16-bit fields.
std::vector<std::uint8_t> ResolutionBox(Resolution resolution) {
  const auto fits = [](std::int32_t dpi) { return dpi > 0 && dpi <= 0xFFFF; };
  if (!fits(resolution.dpiX) || !fits(resolution.dpiY)) {
    return {};
  }
  constexpr std::uint32_t kCaptureBoxSize = 8 + 10;
  constexpr std::uint32_t kResolutionBoxSize = 8 + kCaptureBoxSize;
  std::vector<std::uint8_t> box(kResolutionBoxSize);
  std::uint8_t* out = box.data();
  PutBigEndian(out, kResolutionBoxSize, 4);
  std::memcpy(out + 4, "res ", 4);
  PutBigEndian(out + 8, kCaptureBoxSize, 4);
  std::memcpy(out + 12, "resc", 4);
  PutBigEndian(out + 16, static_cast<std::uint32_t>(resolution.dpiY), 2);  // vertical N
  PutBigEndian(out + 18, 254, 2);                                          // vertical D
  PutBigEndian(out + 20, static_cast<std::uint32_t>(resolution.dpiX), 2);  // horizontal N
  PutBigEndian(out + 22, 254, 2);                                          // horizontal D
  out[24] = 4;                                                             // vertical E
  out[25] = 4;                                                             // horizontal E
  return box;
}

// Adds the resolution box at the end of the JP2 header box ('jp2h'), which OpenJPEG writes with
// a four-byte length before the code stream box; nothing in a JP2 file points at absolute
// offsets, so moving the code stream is harmless.
void AddResolutionBox(std::vector<std::uint8_t>& file, Resolution resolution) {
  const std::vector<std::uint8_t> box = ResolutionBox(resolution);
  if (box.empty()) {
    return;
  }
  std::size_t offset = 0;
  while (offset + 8 <= file.size()) {
    const std::uint32_t length = BigEndian32(&file[offset]);
    if (length < 8 || offset + length > file.size()) {
      break;
    }
    if (std::memcmp(&file[offset + 4], "jp2h", 4) == 0) {
      PutBigEndian(&file[offset], length + static_cast<std::uint32_t>(box.size()), 4);
      file.insert(file.begin() + static_cast<std::ptrdiff_t>(offset + length), box.begin(),
                  box.end());
      return;
    }
    offset += length;
  }
  throw ImageWriteError("unexpected JP2 layout from the encoder");
}

}  // namespace

void WriteJp2(const std::string& path, const Bitmap& bitmap, Resolution resolution, double rate) {
  if (!(rate > 0)) {
    throw ImageWriteError("JPEG 2000 rate must be above 0");
  }
  const ContoneSamples samples(bitmap);
  PendingFile pending(path);
  MemorySink encoded = Encode(samples, rate);
  AddResolutionBox(encoded.bytes, resolution);

  UniqueFile file(std::fopen(pending.Path().c_str(), "wb"));
  if (!file) {
    throw ImageWriteError("cannot open the JPEG 2000 file for writing");
  }
  if (std::fwrite(encoded.bytes.data(), 1, encoded.bytes.size(), file.get()) !=
          encoded.bytes.size() ||
      std::fclose(file.release()) != 0) {
    throw ImageWriteError("cannot write the JPEG 2000 file");
  }
  pending.Commit();
}

}  // namespace pagefold
