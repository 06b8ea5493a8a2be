#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/contone_samples.h"
#include "image/image_errors.h"
#include "image/image_writers.h"
#include "image/jp2_writer.h"
#include "image/opj_handles.h"
#include "image/pending_file.h"
#include "util/run_control.h"
#include "util/unique_handles.h"
#include "util/worker_slot.h"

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

// A page up to this size is encoded in one tile, where OpenJPEG meets the rate by itself; one
// tile costs about 25 bytes a pixel while encoding, over 1 GB above 40 megapixels.
constexpr std::int64_t kTiledAbovePixels = 40'000'000;

// Larger pages go in tiles, and OpenJPEG then holds only a tile's samples as 32-bit integers
// at a time. Tile edges on multiples of 2048 keep the code-blocks of every resolution where
// they would be in a tile of its own.
constexpr std::int32_t kTileSize = 2048;

// OpenJPEG meets a rate tile by tile, each tile getting bytes for its area: blank tiles leave
// theirs unused and busy ones starve. A tiled page is instead encoded to one quality (a PSNR
// target in dB) for every tile, first estimated from the sizes the tiles take on this ladder of
// targets. Each step costs encoding time; they are 1 dB apart where pages at the usual rates
// land, and where grain makes the size jump with a fraction of a dB.
constexpr std::array<double, 32> kLadder = {
    10, 15, 20, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,
    36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 51, 55, 60, 70};  // 8-bit samples stop near 70
// Pages of this many tiles or more take the ladder on every other tile, as on a chessboard.
constexpr std::size_t kSampledFromTiles = 8;

// The estimate is then corrected with the sizes measured: an encoding is kept when it is
// between these fractions of the target size, and never when it is above the upper one.
constexpr double kSizeAccepted = 0.97;
constexpr double kSizeLimit = 1.02;
// Aimed at between the two, nearer the top.
constexpr double kSizeAimed = 0.99;
// Encodings of the whole page after the estimate's, before falling back on the tile-by-tile rate.
constexpr int kCorrections = 3;

struct TileArea {
  std::int32_t x0, y0, x1, y1;
  std::int32_t Width() const { return x1 - x0; }
  std::int32_t Height() const { return y1 - y0; }
  std::size_t Pixels() const { return static_cast<std::size_t>(Width()) * Height(); }
};

UniqueOpjImage MakeImage(const ContoneSamples& samples) {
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
  UniqueOpjImage image(opj_image_create(static_cast<OPJ_UINT32>(components), parameters.data(),
                                        components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
  if (!image) {
    throw ImageWriteError("out of memory for the JPEG 2000 image");
  }
  image->x0 = 0;
  image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(samples.Width());
  image->y1 = static_cast<OPJ_UINT32>(samples.Height());
  for (std::int32_t y = 0; y < samples.Height(); ++y) {
    const std::uint8_t* row = samples.Row(y);
    const std::size_t rowStart = static_cast<std::size_t>(y) * samples.Width();
    for (int c = 0; c < components; ++c) {
      OPJ_INT32* out = image->comps[c].data + rowStart;
      for (std::int32_t x = 0; x < samples.Width(); ++x) {
        out[x] = row[static_cast<std::size_t>(x) * components + c];
      }
    }
  }
  return image;
}

// The image without sample buffers: opj_write_tile takes each tile's samples.
UniqueOpjImage MakeTiledImage(int components, TileArea area) {
  std::vector<opj_image_cmptparm_t> parameters(components);
  for (opj_image_cmptparm_t& parameter : parameters) {
    parameter.dx = 1;
    parameter.dy = 1;
    parameter.w = static_cast<OPJ_UINT32>(area.Width());
    parameter.h = static_cast<OPJ_UINT32>(area.Height());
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
  image->x1 = static_cast<OPJ_UINT32>(area.Width());
  image->y1 = static_cast<OPJ_UINT32>(area.Height());
  return image;
}

// One byte a sample, each component's plane after the other's, as opj_write_tile takes 8-bit
// components.
void FillTile(const ContoneSamples& samples, TileArea area, std::vector<OPJ_BYTE>& planes) {
  const int components = samples.Components();
  const std::size_t planeSize = area.Pixels();
  planes.resize(planeSize * components);
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    const std::uint8_t* row = samples.Row(y) + static_cast<std::size_t>(area.x0) * components;
    OPJ_BYTE* out = planes.data() + static_cast<std::size_t>(y - area.y0) * area.Width();
    if (components == 1) {
      std::memcpy(out, row, static_cast<std::size_t>(area.Width()));
      continue;
    }
    for (std::int32_t x = 0; x < area.Width(); ++x) {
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
  return parameters;
}

// Single-layer encoding to the one quality target for every tile.
void SetQuality(opj_cparameters_t& parameters, double psnr) {
  parameters.cp_disto_alloc = 0;
  parameters.cp_fixed_quality = 1;
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;
  parameters.tcp_distoratio[0] = static_cast<float>(psnr);
}

// Sets up an encoder for `image` and collects what it writes; `passSamples(codec, stream)`
// hands the encoder the samples between the start and the end of compressing. `options` are
// OpenJPEG's extra encoder options, null-terminated, or null.
template <typename PassSamples>
MemorySink RunEncoder(opj_image_t* image, opj_cparameters_t parameters, OPJ_CODEC_FORMAT format,
                      const char* const* options, PassSamples passSamples) {
  std::string firstError;
  const auto fail = [&firstError](const std::string& what) {
    return ImageWriteError(firstError.empty() ? what : what + ": " + firstError);
  };

  const UniqueOpjCodec codec(opj_create_compress(format));
  if (!codec) {
    throw ImageWriteError("cannot create the JPEG 2000 encoder");
  }
  opj_set_error_handler(codec.get(), KeepFirstError, &firstError);
  opj_set_warning_handler(codec.get(), DropMessage, nullptr);
  opj_set_info_handler(codec.get(), DropMessage, nullptr);

  if (!opj_setup_encoder(codec.get(), &parameters, image) ||
      (options != nullptr && !opj_encoder_set_extra_options(codec.get(), options))) {
    throw fail("cannot set up the JPEG 2000 encoder");
  }
  // OpenJPEG encodes code-blocks on several threads since 2.4.0; a library without thread
  // support refuses, and then the page is encoded on one thread. Parallel workers share the
  // cores.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  opj_codec_set_threads(codec.get(), std::max(1, cores / WorkerCount()));

  MemorySink sink;
  const UniqueOpjStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) {
    throw ImageWriteError("cannot create the JPEG 2000 stream");
  }
  opj_stream_set_write_function(stream.get(), SinkWrite);
  opj_stream_set_skip_function(stream.get(), SinkSkip);
  opj_stream_set_seek_function(stream.get(), SinkSeek);
  opj_stream_set_user_data(stream.get(), &sink, nullptr);

  if (!opj_start_compress(codec.get(), image, stream.get()) ||
      !passSamples(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
    throw fail("JPEG 2000 encoding failed");
  }
  return sink;
}

// The page as one tile, from a whole-page copy of the samples.
MemorySink EncodeWhole(const ContoneSamples& samples, double rate) {
  const UniqueOpjImage image = MakeImage(samples);
  return RunEncoder(image.get(), EncoderParameters(samples, rate), OPJ_CODEC_JP2, nullptr,
                    [](opj_codec_t* codec, opj_stream_t* stream) {
                      return opj_encode(codec, stream) == OPJ_TRUE;
                    });
}

// Encodes `area` of the samples as an image of its own, in the tiles `parameters` set, handed
// over one at a time in raster order, the order the code stream numbers them.
MemorySink EncodeArea(const ContoneSamples& samples, TileArea area,
                      const opj_cparameters_t& parameters, OPJ_CODEC_FORMAT format,
                      const char* const* options) {
  const UniqueOpjImage image = MakeTiledImage(samples.Components(), area);
  std::vector<OPJ_BYTE> tile;
  const double tiles =
      static_cast<double>((area.Width() + parameters.cp_tdx - 1) / parameters.cp_tdx) *
      ((area.Height() + parameters.cp_tdy - 1) / parameters.cp_tdy);
  return RunEncoder(image.get(), parameters, format, options,
                    [&](opj_codec_t* codec, opj_stream_t* stream) {
                      OPJ_UINT32 index = 0;
                      for (std::int32_t y0 = area.y0; y0 < area.y1; y0 += parameters.cp_tdy) {
                        for (std::int32_t x0 = area.x0; x0 < area.x1; x0 += parameters.cp_tdx) {
                          FillTile(samples,
                                   {x0, y0, std::min(area.x1, x0 + parameters.cp_tdx),
                                    std::min(area.y1, y0 + parameters.cp_tdy)},
                                   tile);
                          if (!opj_write_tile(codec, index++, tile.data(),
                                              static_cast<OPJ_UINT32>(tile.size()), stream)) {
                            return false;
                          }
                          ThrowIfStopRequested();
                          ReportItemProgress(static_cast<double>(index) / tiles);
                        }
                      }
                      return true;
                    });
}

// The packet lengths that the PLT markers of a one-tile code stream list, in code stream order.
std::vector<std::uint32_t> PacketLengths(const std::vector<std::uint8_t>& codestream) {
  const auto at16 = [&codestream](std::size_t i) {
    return static_cast<std::uint32_t>(codestream[i] << 8 | codestream[i + 1]);
  };
  constexpr std::uint32_t kPlt = 0xFF58;
  constexpr std::uint32_t kSod = 0xFF93;
  std::vector<std::uint32_t> lengths;
  std::uint32_t length = 0;
  std::size_t offset = 2;  // after SOC
  while (offset + 4 <= codestream.size() && at16(offset) != kSod) {
    const std::size_t end = offset + 2 + at16(offset + 2);
    if (end > codestream.size()) {
      break;
    }
    if (at16(offset) == kPlt) {
      // After Lplt and Zplt, seven bits a byte, the high bit set on all but a length's last.
      for (std::size_t i = offset + 5; i < end; ++i) {
        length = length << 7 | (codestream[i] & 0x7Fu);
        if ((codestream[i] & 0x80) == 0) {
          lengths.push_back(length);
          length = 0;
        }
      }
    }
    offset = end;
  }
  if (lengths.empty()) {
    throw ImageWriteError("unexpected code stream layout from the JPEG 2000 encoder");
  }
  return lengths;
}

// The bytes each ladder target takes for the tile, cumulative: a layer per target, and the
// layers come one after another in the default layer-resolution-component-position order.
std::vector<double> LadderSizes(const ContoneSamples& samples, TileArea tile,
                                opj_cparameters_t parameters) {
  parameters.cp_disto_alloc = 0;
  parameters.cp_fixed_quality = 1;
  parameters.tcp_numlayers = static_cast<int>(kLadder.size());
  for (std::size_t layer = 0; layer < kLadder.size(); ++layer) {
    parameters.tcp_rates[layer] = 0;
    parameters.tcp_distoratio[layer] = static_cast<float>(kLadder[layer]);
  }
  // A tile at the page's edge may be narrower than the wavelet levels allow a tile of its own;
  // with the page's tile size it is still one tile.
  parameters.cp_tdx = kTileSize;
  parameters.cp_tdy = kTileSize;
  const char* const options[] = {"PLT=YES", nullptr};
  const std::vector<std::uint32_t> packets =
      PacketLengths(EncodeArea(samples, tile, parameters, OPJ_CODEC_J2K, options).bytes);
  if (packets.size() % kLadder.size() != 0) {
    throw ImageWriteError("unexpected code stream layout from the JPEG 2000 encoder");
  }
  const std::size_t perLayer = packets.size() / kLadder.size();
  std::vector<double> sizes(kLadder.size());
  double total = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    total += packets[i];
    sizes[i / perLayer] = total;
  }
  return sizes;
}

// The page's bytes on each ladder target, and those of its busiest tile.
struct PageLadder {
  std::vector<double> sizes;
  TileArea busiestTile{};
  std::vector<double> busiestSizes;
};

// On a page of many tiles, the ladder is taken from every other tile and scaled by area.
PageLadder LadderOf(const ContoneSamples& samples, TileArea page,
                    const opj_cparameters_t& parameters) {
  const std::int32_t columns = (page.Width() + parameters.cp_tdx - 1) / parameters.cp_tdx;
  const std::int32_t rows = (page.Height() + parameters.cp_tdy - 1) / parameters.cp_tdy;
  const bool sampled = static_cast<std::size_t>(columns) * rows >= kSampledFromTiles;
  PageLadder ladder{std::vector<double>(kLadder.size()), {}, {}};
  double ladderPixels = 0;
  const double laddered =
      sampled ? (static_cast<double>(columns) * rows + 1) / 2 : static_cast<double>(columns) * rows;
  int done = 0;
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t column = sampled ? row % 2 : 0; column < columns; column += sampled ? 2 : 1) {
      const std::int32_t x0 = page.x0 + column * parameters.cp_tdx;
      const std::int32_t y0 = page.y0 + row * parameters.cp_tdy;
      const TileArea tile{x0, y0, std::min(page.x1, x0 + parameters.cp_tdx),
                          std::min(page.y1, y0 + parameters.cp_tdy)};
      const ItemProgressPart part(done / laddered, (done + 1) / laddered);
      ++done;
      std::vector<double> sizes = LadderSizes(samples, tile, parameters);
      for (std::size_t layer = 0; layer < kLadder.size(); ++layer) {
        ladder.sizes[layer] += sizes[layer];
      }
      ladderPixels += static_cast<double>(tile.Pixels());
      if (ladder.busiestSizes.empty() || sizes.back() > ladder.busiestSizes.back()) {
        ladder.busiestTile = tile;
        ladder.busiestSizes = std::move(sizes);
      }
    }
  }
  for (double& size : ladder.sizes) {
    size *= static_cast<double>(page.Pixels()) / ladderPixels;
  }
  return ladder;
}

// The ladder's size at a quality target, between targets by the logarithm of the size, which
// grows about evenly with the PSNR.
double LadderSize(const std::vector<double>& ladder, double psnr) {
  const auto above = std::upper_bound(kLadder.begin() + 1, kLadder.end() - 1, psnr);
  const auto upper = static_cast<std::size_t>(above - kLadder.begin());
  const double fraction =
      std::clamp((psnr - kLadder[upper - 1]) / (kLadder[upper] - kLadder[upper - 1]), 0.0, 1.0);
  return std::exp(std::lerp(std::log(ladder[upper - 1]), std::log(ladder[upper]), fraction));
}

// The quality target between `low` and `high` at which `size(psnr)`, which grows with the
// quality, comes to `budget`.
template <typename Size>
double QualityFor(double budget, double low, double high, Size size) {
  for (int halving = 0; halving < 40; ++halving) {
    const double middle = (low + high) / 2;
    (size(middle) > budget ? high : low) = middle;
  }
  return low;
}

// An encoding's quality target and its size over the ladder's there.
struct Measured {
  double psnr;
  double ratio;
};

// The page in tiles. A lossy page is encoded to one quality for every tile: the ladder's
// estimate corrected by the size of the busiest tile encoded alone, then by the page sizes
// measured, kept between the nearest encodings under and over the target; if none ends up
// within it, OpenJPEG meets the rate tile by tile.
MemorySink EncodeTiled(const ContoneSamples& samples, double rate) {
  const TileArea page{0, 0, samples.Width(), samples.Height()};
  opj_cparameters_t parameters = EncoderParameters(samples, rate);
  parameters.tile_size_on = OPJ_TRUE;
  parameters.cp_tdx = std::min(samples.Width(), kTileSize);
  parameters.cp_tdy = std::min(samples.Height(), kTileSize);
  if (rate >= 1.0) {
    return EncodeArea(samples, page, parameters, OPJ_CODEC_JP2, nullptr);
  }

  const double target = rate * static_cast<double>(page.Pixels()) * samples.Components();
  const double budget = kSizeAimed * target;
  // Shares of the time: the ladder, the busiest tile, then each encoding of the page half of
  // what is left, since most pages are done after the first or second.
  constexpr double kLadderShare = 0.3;
  constexpr double kProbeShare = 0.35;
  const PageLadder pageLadder = [&] {
    const ItemProgressPart part(0, kLadderShare);
    return LadderOf(samples, page, parameters);
  }();
  const std::vector<double>& ladder = pageLadder.sizes;
  // The ladder times the measured ratio, which goes from a's to b's between their targets.
  const auto estimate = [&ladder](double psnr, const Measured& a, const Measured& b) {
    const double fraction =
        a.psnr == b.psnr ? 0 : std::clamp((psnr - a.psnr) / (b.psnr - a.psnr), 0.0, 1.0);
    return LadderSize(ladder, psnr) *
           std::exp(std::lerp(std::log(a.ratio), std::log(b.ratio), fraction));
  };

  // One layer takes other bytes than the ladder's layers up to the same target, by as much as
  // a third on grain: the busiest tile alone, encoded to the ladder's estimate, tells by how
  // much before the page is.
  double psnr = QualityFor(budget, kLadder.front(), kLadder.back(),
                           [&ladder](double at) { return LadderSize(ladder, at); });
  opj_cparameters_t probe = parameters;
  SetQuality(probe, psnr);
  probe.cp_tdx = kTileSize;
  probe.cp_tdy = kTileSize;
  const Measured probed = [&] {
    const ItemProgressPart part(kLadderShare, kProbeShare);
    return Measured{psnr, static_cast<double>(EncodeArea(samples, pageLadder.busiestTile, probe,
                                                         OPJ_CODEC_J2K, nullptr)
                                                  .bytes.size()) /
                              LadderSize(pageLadder.busiestSizes, psnr)};
  }();
  psnr = QualityFor(budget, kLadder.front(), kLadder.back(),
                    [&](double at) { return estimate(at, probed, probed); });

  MemorySink kept;  // the largest encoding within the limit
  std::optional<Measured> under;
  std::optional<Measured> over;  // the smallest encoding over it
  for (int encoding = 0; encoding <= kCorrections; ++encoding) {
    opj_cparameters_t atQuality = parameters;
    SetQuality(atQuality, psnr);
    const double left = std::pow(0.5, encoding);
    MemorySink encoded = [&] {
      const ItemProgressPart part(1 - (1 - kProbeShare) * left, 1 - (1 - kProbeShare) * left / 2);
      return EncodeArea(samples, page, atQuality, OPJ_CODEC_JP2, nullptr);
    }();
    const auto size = static_cast<double>(encoded.bytes.size());
    const Measured measured{psnr, size / LadderSize(ladder, psnr)};
    if (size <= kSizeLimit * target) {
      if (size > static_cast<double>(kept.bytes.size())) {
        kept = std::move(encoded);
        under = measured;
      }
      if (size >= kSizeAccepted * target) {
        break;
      }
    } else {
      over = measured;
    }
    const double low = under ? under->psnr : kLadder.front();
    const double high = over ? over->psnr : kLadder.back();
    double next = QualityFor(budget, low, high, [&](double at) {
      return estimate(at, under.value_or(measured), over.value_or(measured));
    });
    if (under && over) {
      // Narrows the bracket even when the estimate misses it.
      next = std::clamp(next, std::lerp(low, high, 0.05), std::lerp(low, high, 0.95));
    }
    if (std::abs(next - psnr) < 0.005) {
      break;  // at an end of the ladder, or the bracket closed
    }
    psnr = next;
  }
  if (kept.bytes.empty()) {
    return EncodeArea(samples, page, parameters, OPJ_CODEC_JP2, nullptr);
  }
  return kept;
}

MemorySink Encode(const ContoneSamples& samples, double rate, std::int64_t tiledAbovePixels) {
  ThrowIfStopRequested();
  if (static_cast<std::int64_t>(samples.Width()) * samples.Height() > tiledAbovePixels) {
    return EncodeTiled(samples, rate);
  }
  return EncodeWhole(samples, rate);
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
  WriteJp2(path, bitmap, resolution, rate, kTiledAbovePixels);
}

void WriteJp2(const std::string& path, const Bitmap& bitmap, Resolution resolution, double rate,
              std::int64_t tiledAbovePixels) {
  if (!(rate > 0)) {
    throw ImageWriteError("JPEG 2000 rate must be above 0");
  }
  const ContoneSamples samples(bitmap);
  PendingFile pending(path);
  MemorySink encoded = Encode(samples, rate, tiledAbovePixels);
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
