#include "jbig2/generic_region_coder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace pagefold::jbig2 {
namespace {

// White bytes on each side of a row copy: adaptive pixels reach at most 128 pixels sideways.
constexpr std::int32_t kMarginBytes = 17;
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

inline std::uint32_t Pixel(const std::uint8_t* row, std::int32_t x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

}  // namespace

// Template 0: x-1..x+1 of row y-2 and x-2..x+2 of row y-1 besides the adaptive pixels; x-4..x-1
// of row y go into the context directly. Any one-to-one numbering of the neighbourhoods gives
// the same code, so each template pixel simply takes the next context bit.
std::vector<GenericRegionCoder::RowWindow> GenericRegionCoder::TemplateWindows(
    const AdaptivePixels& adaptive) {
  struct Tap {
    std::int32_t dx, dy;
  };
  std::vector<Tap> taps = {{-1, -2}, {0, -2}, {1, -2}, {-2, -1},
                           {-1, -1}, {0, -1}, {1, -1}, {2, -1}};
  for (int i = 0; i < 4; ++i) {
    taps.push_back({adaptive[2 * i], adaptive[2 * i + 1]});
  }
  std::vector<RowWindow> windows;
  int nextBit = 4;  // bits 0..3 hold x-4..x-1 of the current row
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
          window.bits[value] |= static_cast<std::uint16_t>(1u << nextBit);
        }
      }
      ++nextBit;
    }
  }
  return windows;
}

GenericRegionCoder::GenericRegionCoder(const AdaptivePixels& adaptive)
    : windows_(TemplateWindows(adaptive)), contexts_(1 << 16) {}

namespace {

// Whether every window is white now and stays white for the next eight pixels x..x+7.
template <std::size_t Count>
bool WhiteAhead(const std::array<const std::uint8_t*, Count>& source,
                const std::array<std::int32_t, Count>& high,
                const std::array<std::uint32_t, Count>& value, std::int32_t x) {
  for (std::size_t i = 0; i < Count; ++i) {
    const std::int32_t first = x + high[i];
    const std::uint8_t* bytes = source[i] + (first >> 3);
    const auto pair = static_cast<std::uint32_t>((bytes[0] << 8) | bytes[1]);
    if (value[i] != 0 || ((pair << (first & 7)) & 0xFF00u) != 0) {
      return false;
    }
  }
  return true;
}

// The pixel loop with the number of template rows fixed, so that the compiler unrolls it.
template <std::size_t Count, typename Window>
void EncodeRows(MqEncoder& coder, std::vector<MqContext>& contexts, const BilevelBitmap& bitmap,
                const std::vector<Window>& windows, PaddedRows& rows) {
  std::array<const std::uint8_t*, Count> source{};
  std::array<const std::uint16_t*, Count> bits{};
  std::array<std::int32_t, Count> high{};
  std::array<std::uint32_t, Count> mask{};
  std::array<std::uint32_t, Count> value{};
  for (std::size_t i = 0; i < Count; ++i) {
    bits[i] = windows[i].bits.data();
    high[i] = windows[i].high;
    mask[i] = static_cast<std::uint32_t>(windows[i].bits.size() - 1);
  }
  const std::int32_t width = bitmap.Width();
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    rows.Advance(y);
    const std::uint8_t* row0 = rows.Row(0);
    for (std::size_t i = 0; i < Count; ++i) {
      source[i] = rows.Row(windows[i].dy);
      value[i] = 0;
      for (std::int32_t x = windows[i].low; x < high[i]; ++x) {
        value[i] = (value[i] << 1) | Pixel(source[i], x);
      }
    }
    std::uint32_t current = 0;
    for (std::int32_t x = 0; x < width; ++x) {
      // Most of a page is white: eight white pixels whose whole neighbourhood is white are all
      // coded in context 0, and the windows stay white.
      if ((x & 7) == 0 && x + 8 <= width && current == 0 && row0[x >> 3] == 0 &&
          WhiteAhead<Count>(source, high, value, x)) {
        for (int i = 0; i < 8; ++i) {
          coder.Encode(contexts[0], 0);
        }
        x += 7;
        continue;
      }
      std::uint32_t context = current;
      for (std::size_t i = 0; i < Count; ++i) {
        value[i] = ((value[i] << 1) | Pixel(source[i], x + high[i])) & mask[i];
        context |= bits[i][value[i]];
      }
      const std::uint32_t pixel = Pixel(row0, x);
      coder.Encode(contexts[context], static_cast<int>(pixel));
      current = ((current << 1) | pixel) & 0xF;
    }
  }
}

}  // namespace

void GenericRegionCoder::Encode(MqEncoder& coder, const BilevelBitmap& bitmap) {
  std::int32_t reach = 0;
  for (const RowWindow& window : windows_) {
    reach = std::max(reach, -window.dy);
  }
  PaddedRows rows(bitmap, reach);
  switch (windows_.size()) {
    case 2:
      return EncodeRows<2>(coder, contexts_, bitmap, windows_, rows);
    case 3:
      return EncodeRows<3>(coder, contexts_, bitmap, windows_, rows);
    case 4:
      return EncodeRows<4>(coder, contexts_, bitmap, windows_, rows);
    case 5:
      return EncodeRows<5>(coder, contexts_, bitmap, windows_, rows);
    default:
      return EncodeRows<kMaxWindows>(coder, contexts_, bitmap, windows_, rows);
  }
}

}  // namespace pagefold::jbig2
