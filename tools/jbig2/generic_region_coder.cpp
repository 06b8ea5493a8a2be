#include "jbig2/generic_region_coder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace pagefold::jbig2 {
namespace {

// White bytes on each side of a row copy: adaptive pixels reach at most 128 pixels sideways, and
// a template row is read as a 32-bit word from the byte of its leftmost pixel.
constexpr std::int32_t kMarginBytes = 20;
// Rows a template can read: two fixed ones and one per adaptive pixel.
constexpr std::size_t kMaxWindows = 6;

// The last few rows of a bitmap, each copied between white margins, so that every template pixel
// can be read without a bounds test. Rows above the bitmap and pixels beyond its width are white.
class PaddedRows {
 public:
  // `reach`: how many rows above the current one the template reads.
  PaddedRows(const BilevelBitmap& bitmap, std::int32_t reach)
      : bitmap_(bitmap),
        slots_(reach + 1),
        rowBytes_(bitmap.Stride() + 2 * kMarginBytes),
        rows_(rowBytes_ * static_cast<std::size_t>(slots_ + 1), 0) {}

  // Makes bitmap row y the current row; rows are taken in rising order from 0.
  void Advance(std::int32_t y) {
    std::uint8_t* slot = rows_.data() + Slot(y) * rowBytes_ + kMarginBytes;
    std::memcpy(slot, bitmap_.Row(y).data(), bitmap_.Stride());
    if (bitmap_.Width() % 8 != 0) {
      slot[bitmap_.Stride() - 1] &= static_cast<std::uint8_t>(0xFF00 >> (bitmap_.Width() % 8));
    }
    y_ = y;
  }
  // Row y+dy of the current row y (dy <= 0), byte 0 holding pixels 0..7.
  const std::uint8_t* Row(std::int32_t dy) const {
    // The extra slot past the ring stays white.
    const std::size_t slot = y_ + dy < 0 ? static_cast<std::size_t>(slots_) : Slot(y_ + dy);
    return rows_.data() + slot * rowBytes_ + kMarginBytes;
  }

 private:
  std::size_t Slot(std::int32_t y) const { return static_cast<std::size_t>(y % slots_); }

  const BilevelBitmap& bitmap_;
  std::int32_t slots_;
  std::size_t rowBytes_;
  std::vector<std::uint8_t> rows_;
  std::int32_t y_ = 0;
};

}  // namespace

namespace {

// A template pixel in a row above the coded one and the context bit T.88 gives it.
struct Tap {
  std::int32_t dx, dy;
  int bit;
};

struct TemplateShape {
  int currentPixels;
  std::vector<Tap> taps;
  // The context of the pseudo-pixel SLTP (6.2.5.7).
  std::uint32_t typicalContext;
};

// The templates of 6.2.5.3 with T.88's context numbering: the coded row's pixels in the low bits
// (x-1 lowest), then the rows above from right to left and bottom to top, the adaptive pixels in
// their fixed slots.
TemplateShape ShapeOf(const GenericCoding& coding) {
  const AdaptivePixels& a = coding.adaptive;
  switch (coding.templateNumber) {
    case 0:
      return {4,
              {{a[0], a[1], 4},
               {2, -1, 5},
               {1, -1, 6},
               {0, -1, 7},
               {-1, -1, 8},
               {-2, -1, 9},
               {a[2], a[3], 10},
               {a[4], a[5], 11},
               {1, -2, 12},
               {0, -2, 13},
               {-1, -2, 14},
               {a[6], a[7], 15}},
              0x9B25};
    case 1:
      return {3,
              {{a[0], a[1], 3},
               {2, -1, 4},
               {1, -1, 5},
               {0, -1, 6},
               {-1, -1, 7},
               {-2, -1, 8},
               {2, -2, 9},
               {1, -2, 10},
               {0, -2, 11},
               {-1, -2, 12}},
              0x0795};
    case 2:
      return {2,
              {{a[0], a[1], 2},
               {1, -1, 3},
               {0, -1, 4},
               {-1, -1, 5},
               {-2, -1, 6},
               {1, -2, 7},
               {0, -2, 8},
               {-1, -2, 9}},
              0x00E5};
    case 3:
      return {4,
              {{a[0], a[1], 4}, {1, -1, 5}, {0, -1, 6}, {-1, -1, 7}, {-2, -1, 8}, {-3, -1, 9}},
              0x0195};
    default:
      throw std::invalid_argument("generic region templates are numbered 0 to 3");
  }
}

}  // namespace

std::vector<GenericRegionCoder::RowWindow> GenericRegionCoder::TemplateWindows(
    const GenericCoding& coding) {
  const std::vector<Tap> taps = ShapeOf(coding).taps;
  std::vector<RowWindow> windows;
  for (const Tap& tap : taps) {
    if (tap.dy >= 0) {
      throw std::invalid_argument("adaptive pixels in the coded row are not supported");
    }
    auto window = std::find_if(windows.begin(), windows.end(),
                               [&](const RowWindow& w) { return w.dy == tap.dy; });
    if (window == windows.end()) {
      windows.push_back({tap.dy, tap.dx, tap.dx, {}});
      window = windows.end() - 1;
    }
    window->low = std::min(window->low, tap.dx);
    window->high = std::max(window->high, tap.dx);
  }
  for (RowWindow& window : windows) {
    const std::int32_t span = window.high - window.low + 1;
    if (span > 12) {
      throw std::invalid_argument("adaptive pixels too far apart for the template windows");
    }
    window.bits.assign(std::size_t{1} << span, 0);
    for (const Tap& tap : taps) {
      if (tap.dy != window.dy) {
        continue;
      }
      // Window bit 0 is pixel x+high, bit (high - dx) pixel x+dx.
      const std::int32_t position = window.high - tap.dx;
      for (std::size_t value = 0; value < window.bits.size(); ++value) {
        if ((value >> position) & 1) {
          window.bits[value] |= static_cast<std::uint16_t>(1u << tap.bit);
        }
      }
    }
  }
  return windows;
}

GenericRegionCoder::GenericRegionCoder(const GenericCoding& coding)
    : windows_(TemplateWindows(coding)),
      currentPixels_(ShapeOf(coding).currentPixels),
      typicalPrediction_(coding.typicalPrediction),
      typicalContext_(ShapeOf(coding).typicalContext),
      contexts_(1 << 16) {}

GenericRegionCoder::GenericRegionCoder(const AdaptivePixels& adaptive)
    : GenericRegionCoder(GenericCoding{0, adaptive, false}) {}

namespace {

std::uint32_t LoadBigEndian(const std::uint8_t* bytes) {
  return (static_cast<std::uint32_t>(bytes[0]) << 24) |
         (static_cast<std::uint32_t>(bytes[1]) << 16) |
         (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

// The pixel loop with the number of template rows fixed, so that the compiler unrolls it. The
// rows are read a byte of pixels at a time: for each template row a 32-bit word holds every pixel
// the eight coded pixels' windows see, and each window is a shift of it. The sink takes the
// contexts and pixels: Row(same) is told whether a row equals the one above and returns whether
// it is skipped (typical prediction, 6.2.5.7); White(count) takes `count` white pixels in context
// 0; Pixel(context, pixel) every other pixel.
template <std::size_t Count, typename Window, typename Sink>
void ScanRows(const BilevelBitmap& bitmap, const std::vector<Window>& windows,
              std::uint32_t currentMask, PaddedRows& rows, Sink& sink) {
  std::array<const std::uint8_t*, Count> source{};
  std::array<const std::uint16_t*, Count> bits{};
  std::array<std::int32_t, Count> byteOffset{};
  std::array<std::uint32_t, Count> shift{};
  std::array<std::uint32_t, Count> mask{};
  std::array<std::uint32_t, Count> whiteMask{};
  for (std::size_t i = 0; i < Count; ++i) {
    const Window& window = windows[i];
    const std::int32_t span = window.high - window.low + 1;
    const std::int32_t lead = window.low & 7;
    bits[i] = window.bits.data();
    byteOffset[i] = window.low >> 3;
    // Pixel x+high of the word loaded at byte (x+low)/8 sits at bit 31 - lead - (span - 1).
    shift[i] = static_cast<std::uint32_t>(31 - lead - (span - 1));
    mask[i] = static_cast<std::uint32_t>(window.bits.size() - 1);
    // Every pixel seen by the windows of the eight pixels x..x+7.
    whiteMask[i] = ((1u << (span + 7)) - 1) << (32 - lead - (span + 7));
  }
  const std::int32_t width = bitmap.Width();
  const std::int32_t bytes = (width + 7) / 8;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    rows.Advance(y);
    if constexpr (Sink::kPredicts) {
      // Above the first row the bitmap is white.
      if (sink.Row(std::memcmp(rows.Row(0), rows.Row(-1), bitmap.Stride()) == 0)) {
        continue;
      }
    }
    const std::uint8_t* row0 = rows.Row(0);
    for (std::size_t i = 0; i < Count; ++i) {
      source[i] = rows.Row(windows[i].dy) + byteOffset[i];
    }
    std::uint32_t current = 0;
    std::uint32_t whiteRun = 0;
    for (std::int32_t b = 0; b < bytes; ++b) {
      std::array<std::uint32_t, Count> words{};
      std::uint32_t seen = current | row0[b];
      for (std::size_t i = 0; i < Count; ++i) {
        words[i] = LoadBigEndian(source[i] + b);
        seen |= words[i] & whiteMask[i];
      }
      const std::int32_t pixels = std::min(8, width - 8 * b);
      // Most of a page is white: pixels whose whole neighbourhood is white are all coded in
      // context 0, and are handed on as one run.
      if (seen == 0 && pixels == 8) {
        whiteRun += 8;
        continue;
      }
      if (whiteRun != 0) {
        sink.White(whiteRun);
        whiteRun = 0;
      }
      const std::uint32_t byte = row0[b];
      const auto codePixel = [&](std::uint32_t j) {
        std::uint32_t context = current;
        for (std::size_t i = 0; i < Count; ++i) {
          context |= bits[i][(words[i] >> (shift[i] - j)) & mask[i]];
        }
        const std::uint32_t pixel = (byte >> (7 - j)) & 1u;
        sink.Pixel(context, pixel);
        current = ((current << 1) | pixel) & currentMask;
      };
      if (pixels == 8) {
        // A whole byte, with the pixel offsets known to the compiler.
        [&]<std::uint32_t... j>(std::integer_sequence<std::uint32_t, j...>) {
          (codePixel(j), ...);
        }
        (std::make_integer_sequence<std::uint32_t, 8>());
      } else {
        for (std::int32_t j = 0; j < pixels; ++j) {
          codePixel(static_cast<std::uint32_t>(j));
        }
      }
    }
    if (whiteRun != 0) {
      sink.White(whiteRun);
    }
  }
}

// Codes the pixels, and with typical prediction on the rows' SLTP bits.
template <bool Predicts>
struct CodingSink {
  static constexpr bool kPredicts = Predicts;
  MqEncoder& coder;
  std::vector<MqContext>& contexts;
  std::uint32_t typicalContext;
  bool typical = false;

  bool Row(bool same) {
    coder.Encode(contexts[typicalContext], same != typical ? 1 : 0);
    typical = same;
    return same;
  }
  void White(std::uint32_t count) { coder.EncodeRun(contexts[0], 0, count); }
  void Pixel(std::uint32_t context, std::uint32_t pixel) {
    coder.Encode(contexts[context], static_cast<int>(pixel));
  }
};

template <typename Window, typename Sink>
void Scan(const BilevelBitmap& bitmap, const std::vector<Window>& windows,
          std::uint32_t currentMask, Sink& sink) {
  std::int32_t reach = 0;
  for (const Window& window : windows) {
    reach = std::max(reach, -window.dy);
  }
  PaddedRows rows(bitmap, reach);
  switch (windows.size()) {
    case 1:
      return ScanRows<1>(bitmap, windows, currentMask, rows, sink);
    case 2:
      return ScanRows<2>(bitmap, windows, currentMask, rows, sink);
    case 3:
      return ScanRows<3>(bitmap, windows, currentMask, rows, sink);
    case 4:
      return ScanRows<4>(bitmap, windows, currentMask, rows, sink);
    case 5:
      return ScanRows<5>(bitmap, windows, currentMask, rows, sink);
    default:
      return ScanRows<kMaxWindows>(bitmap, windows, currentMask, rows, sink);
  }
}

}  // namespace

void GenericRegionCoder::Encode(MqEncoder& coder, const BilevelBitmap& bitmap) {
  const std::uint32_t mask = (1u << currentPixels_) - 1;
  // A coder of our own, whose registers the compiler may keep out of memory in the pixel loop.
  MqEncoder local(std::move(coder));
  if (typicalPrediction_) {
    CodingSink<true> sink{local, contexts_, typicalContext_};
    Scan(bitmap, windows_, mask, sink);
  } else {
    CodingSink<false> sink{local, contexts_, typicalContext_};
    Scan(bitmap, windows_, mask, sink);
  }
  coder = std::move(local);
}

}  // namespace pagefold::jbig2
