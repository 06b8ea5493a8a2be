#include "mrc/mrc_layers.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "image/convert.h"
#include "jbig2/leptonica_handles.h"
#include "mrc/ink_layers.h"
#include "mrc/mark.h"
#include "mrc/page_doubling.h"
#include "mrc/pixel_fill.h"

namespace pagefold::mrc {
namespace {

using jbig2::BoxaPtr;
using jbig2::PixaPtr;
using jbig2::PixPtr;

// Levels of the background-normalised page, whose paper pixBackgroundNormSimple brings to 200.
constexpr int kInkBelow = 140;
// A pixel further than this from the paper's colour in some channel is not paper.
constexpr int kUnlikePaper = 36;
// A change of this much between the neighbours across a pixel is the edge of a mark.
constexpr int kStrongEdge = 80;
// A tile is photographic when this share of it is neither paper nor close to a sharp edge.
constexpr double kSmoothShare = 0.25;
// A mark this filled and larger than a fifth of an inch both ways is a blob, not text.
constexpr double kSolidShare = 0.6;
// A speck (a mark of at most a hundredth of an inch) within this fraction of an inch of a larger
// mark belongs to the text: about a letter's width of 10-point type.
constexpr std::int32_t kSpeckReach = 15;
// Below this resolution a bilevel mask at the page's own resolution loses the shapes of small
// letters that the source's soft edges still show: the masks are drawn at twice it.
constexpr std::int32_t kFineMasksBelow = 200;
// Fewer marks than this make no text page.
constexpr std::size_t kFewestMarks = 16;

// Counts set cells of a 0/1 map in boxes, from its summed-area table.
class BoxCounter {
 public:
  BoxCounter(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& set)
      : width_(width), height_(height), sums_(static_cast<std::size_t>(width + 1) * (height + 1)) {
    for (std::int32_t y = 0; y < height; ++y) {
      std::uint32_t row = 0;
      for (std::int32_t x = 0; x < width; ++x) {
        row += set[static_cast<std::size_t>(y) * width + x];
        At(x + 1, y + 1) = At(x + 1, y) + row;
      }
    }
  }

  // Set cells within `radius` of (x, y), the box clipped to the map.
  std::uint32_t Around(std::int32_t x, std::int32_t y, std::int32_t radius) const {
    const std::int32_t x0 = std::max(0, x - radius);
    const std::int32_t y0 = std::max(0, y - radius);
    const std::int32_t x1 = std::min(width_, x + radius + 1);
    const std::int32_t y1 = std::min(height_, y + radius + 1);
    return At(x1, y1) - At(x0, y1) - At(x1, y0) + At(x0, y0);
  }

 private:
  std::uint32_t& At(std::int32_t x, std::int32_t y) {
    return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x];
  }
  std::uint32_t At(std::int32_t x, std::int32_t y) const {
    return sums_[static_cast<std::size_t>(y) * (width_ + 1) + x];
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<std::uint32_t> sums_;
};

// A 0/1 map of tiles grown (or, when `grow` is false, shrunk) by one tile in every direction.
std::vector<std::uint8_t> Morph(const std::vector<std::uint8_t>& map, std::int32_t width,
                                std::int32_t height, bool grow) {
  std::vector<std::uint8_t> out(map.size());
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      bool any = false;
      bool all = true;
      for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          const std::int32_t nx = std::clamp(x + dx, 0, width - 1);
          const std::int32_t ny = std::clamp(y + dy, 0, height - 1);
          const bool set = map[static_cast<std::size_t>(ny) * width + nx] != 0;
          any = any || set;
          all = all && set;
        }
      }
      out[static_cast<std::size_t>(y) * width + x] = grow ? any : all;
    }
  }
  return out;
}

// The paper's colour: the mean of the pixels at the most common bright grey level.
std::array<int, 3> PaperColour(const RgbBitmap& page) {
  std::array<std::uint64_t, 256> histogram{};
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    const auto row = page.Row(y);
    for (std::int32_t x = 0; x < page.Width(); ++x) {
      ++histogram[GreyLevel(row[3 * x], row[3 * x + 1], row[3 * x + 2])];
    }
  }
  const auto peak = std::max_element(histogram.begin() + 128, histogram.end()) - histogram.begin();
  std::array<std::uint64_t, 3> sums{};
  std::uint64_t count = 0;
  for (std::int32_t y = 0; y < page.Height(); ++y) {
    const auto row = page.Row(y);
    for (std::int32_t x = 0; x < page.Width(); ++x) {
      if (std::abs(GreyLevel(row[3 * x], row[3 * x + 1], row[3 * x + 2]) - peak) <= 2) {
        for (int c = 0; c < 3; ++c) {
          sums[c] += row[3 * x + c];
        }
        ++count;
      }
    }
  }
  std::array<int, 3> paper{};
  for (int c = 0; c < 3; ++c) {
    paper[c] = static_cast<int>(sums[c] / std::max<std::uint64_t>(count, 1));
  }
  return paper;
}

// Tiles of the page that hold photographs: much that differs from the paper without being near
// a sharp edge. Areas smaller than three tiles across are text (bold strokes); one tile of margin
// is added.
class PhotoTiles {
 public:
  PhotoTiles(const RgbBitmap& page, const std::array<int, 3>& paper, std::int32_t dpi)
      : tile_(std::max(8, dpi / 10)),
        columns_((page.Width() + tile_ - 1) / tile_),
        rows_((page.Height() + tile_ - 1) / tile_) {
    const std::int32_t width = page.Width();
    const std::int32_t height = page.Height();
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> unlikePaper(levels.size());
    for (std::int32_t y = 0; y < height; ++y) {
      const auto row = page.Row(y);
      for (std::int32_t x = 0; x < width; ++x) {
        int difference = 0;
        for (int c = 0; c < 3; ++c) {
          difference = std::max(difference, std::abs(row[3 * x + c] - paper[c]));
        }
        const std::size_t at = static_cast<std::size_t>(y) * width + x;
        levels[at] =
            static_cast<std::uint8_t>(GreyLevel(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
        unlikePaper[at] = difference > kUnlikePaper;
      }
    }
    std::vector<std::uint8_t> edges(levels.size());
    const auto level = [&](std::int32_t x, std::int32_t y) {
      return static_cast<int>(
          levels[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width +
                 std::clamp(x, 0, width - 1)]);
    };
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        edges[static_cast<std::size_t>(y) * width + x] =
            std::abs(level(x + 1, y) - level(x - 1, y)) +
                std::abs(level(x, y + 1) - level(x, y - 1)) >
            kStrongEdge;
      }
    }
    const BoxCounter edgeCount(width, height, edges);
    const std::int32_t reach = std::max(2, dpi / 50);
    std::vector<std::uint32_t> smooth(static_cast<std::size_t>(columns_) * rows_);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        if (unlikePaper[static_cast<std::size_t>(y) * width + x] &&
            edgeCount.Around(x, y, reach) == 0) {
          ++smooth[static_cast<std::size_t>(y / tile_) * columns_ + x / tile_];
        }
      }
    }
    photo_.resize(smooth.size());
    for (std::int32_t ty = 0; ty < rows_; ++ty) {
      for (std::int32_t tx = 0; tx < columns_; ++tx) {
        const std::int32_t area = (std::min(width, (tx + 1) * tile_) - tx * tile_) *
                                  (std::min(height, (ty + 1) * tile_) - ty * tile_);
        const std::size_t at = static_cast<std::size_t>(ty) * columns_ + tx;
        photo_[at] = smooth[at] > kSmoothShare * area;
      }
    }
    photo_ = Morph(photo_, columns_, rows_, false);
    photo_ = Morph(photo_, columns_, rows_, true);
    photo_ = Morph(photo_, columns_, rows_, true);
  }

  bool Contains(std::int32_t x, std::int32_t y) const {
    return photo_[static_cast<std::size_t>(y / tile_) * columns_ + x / tile_] != 0;
  }

 private:
  std::int32_t tile_;
  std::int32_t columns_;
  std::int32_t rows_;
  std::vector<std::uint8_t> photo_;
};

Bitmap ToBitmap(const std::vector<std::uint8_t>& samples, std::int32_t width, std::int32_t height,
                int channels) {
  if (channels == 1) {
    GreyBitmap grey(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                  grey.Row(y).begin());
    }
    return grey;
  }
  RgbBitmap rgb(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(y) * width * 3, width * 3,
                rgb.Row(y).begin());
  }
  return rgb;
}

// Per pixel of the page, whether one of the marks covers it.
std::vector<std::uint8_t> Covered(const std::vector<Mark>& marks, std::int32_t width,
                                  std::int32_t height) {
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(width) * height);
  for (const Mark& mark : marks) {
    const l_int32 wpl = pixGetWpl(mark.pix.get());
    for (l_int32 y = 0; y < pixGetHeight(mark.pix.get()); ++y) {
      const l_uint32* line = pixGetData(mark.pix.get()) + y * wpl;
      for (l_int32 x = 0; x < pixGetWidth(mark.pix.get()); ++x) {
        if (GET_DATA_BIT(line, x)) {
          covered[static_cast<std::size_t>(mark.y + y) * width + mark.x + x] = 1;
        }
      }
    }
  }
  return covered;
}

// SplitPage on a page enlarged `scale` times to `dpi`: the background is reduced all the more.
std::optional<PageLayers> SplitScaled(const RgbBitmap& page, std::int32_t dpi, bool grey,
                                      std::int32_t scale) {
  const std::int32_t width = page.Width();
  const std::int32_t height = page.Height();
  const std::int32_t reduction = kBackgroundReduction * scale;
  // A pixel's darkest channel: grey ink and coloured ink alike stand out, an orange line as
  // much as a black one.
  const PixPtr darkest(pixCreate(width, height, 8));
  for (std::int32_t y = 0; y < height; ++y) {
    l_uint32* line = pixGetData(darkest.get()) + y * pixGetWpl(darkest.get());
    const auto row = page.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      SET_DATA_BYTE(line, x, std::min({row[3 * x], row[3 * x + 1], row[3 * x + 2]}));
    }
  }
  const PixPtr normalised(pixBackgroundNormSimple(darkest.get(), nullptr, nullptr));
  if (!normalised) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(width) * height);
  for (std::int32_t y = 0; y < height; ++y) {
    const l_uint32* line = pixGetData(normalised.get()) + y * pixGetWpl(normalised.get());
    for (std::int32_t x = 0; x < width; ++x) {
      levels[static_cast<std::size_t>(y) * width + x] = GET_DATA_BYTE(line, x);
    }
  }
  const std::array<int, 3> paper = PaperColour(page);
  const PhotoTiles photos(page, paper, dpi);
  const PixPtr ink(pixThresholdToBinary(normalised.get(), kInkBelow));
  l_int32 halftoneFound = 0;
  const PixPtr halftone(pixGenerateHalftoneMask(ink.get(), nullptr, &halftoneFound, nullptr));
  PIXA* components = nullptr;
  const BoxaPtr boxes(pixConnComp(ink.get(), &components, 8));
  const PixaPtr owned(components);
  if (!boxes || !owned) {
    return std::nullopt;
  }

  const std::int32_t speck = std::max(2, dpi / 100);
  std::vector<Mark> marks;
  std::vector<Mark> specks;
  for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
    Mark mark;
    l_int32 w = 0;
    l_int32 h = 0;
    boxaGetBoxGeometry(boxes.get(), i, &mark.x, &mark.y, &w, &h);
    const std::int32_t cx = mark.x + w / 2;
    const std::int32_t cy = mark.y + h / 2;
    // The halftone mask may lack the last few rows and columns (it is built at a quarter size).
    if (halftoneFound && halftone && cx < pixGetWidth(halftone.get()) &&
        cy < pixGetHeight(halftone.get())) {
      l_uint32 inHalftone = 0;
      pixGetPixel(halftone.get(), cx, cy, &inHalftone);
      if (inHalftone) {
        continue;
      }
    }
    mark.pix.reset(pixaGetPix(owned.get(), i, L_CLONE));
    l_int32 count = 0;
    pixCountPixels(mark.pix.get(), &count, nullptr);
    mark.pixels = static_cast<std::uint32_t>(count);
    if (w > dpi / 5 && h > dpi / 5 && count > kSolidShare * w * h) {
      continue;
    }
    std::uint32_t inPhoto = 0;
    const l_int32 wpl = pixGetWpl(mark.pix.get());
    for (l_int32 y = 0; y < h; ++y) {
      const l_uint32* line = pixGetData(mark.pix.get()) + y * wpl;
      for (l_int32 x = 0; x < w; ++x) {
        inPhoto += GET_DATA_BIT(line, x) && photos.Contains(mark.x + x, mark.y + y);
      }
    }
    if (2 * inPhoto > mark.pixels) {
      continue;
    }
    (std::max(w, h) <= speck ? specks : marks).push_back(std::move(mark));
  }
  // A speck beside a mark is part of the text (the dot of an i, a full stop, a thin comma at a
  // low resolution); one on its own is dust.
  {
    const BoxCounter markCount(width, height, Covered(marks, width, height));
    const std::int32_t reach = std::max(2, dpi / kSpeckReach);
    for (Mark& mark : specks) {
      if (markCount.Around(mark.x, mark.y, reach) > 0) {
        marks.push_back(std::move(mark));
      }
    }
  }
  if (marks.size() < kFewestMarks) {
    return std::nullopt;
  }

  // The page behind the marks, from the pixels clear of them and of their blurred rim.
  std::vector<std::uint8_t> marked = Covered(marks, width, height);
  const BoxCounter markCount(width, height, marked);
  marked = {};
  const std::int32_t rim = std::max(1, dpi / 100);
  const int channels = grey ? 1 : 3;
  CellAverages background((width + reduction - 1) / reduction, (height + reduction - 1) / reduction,
                          channels);
  for (std::int32_t y = 0; y < height; ++y) {
    const auto row = page.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      if (markCount.Around(x, y, rim) == 0) {
        background.Add(x / reduction, y / reduction, &row[3 * x]);
      }
    }
  }
  PageLayers layers;
  layers.maskScale = scale;
  layers.background =
      ToBitmap(background.Filled(), background.Width(), background.Height(), channels);
  layers.inks =
      SeparateInks(page, levels, marks,
                   LabOf(static_cast<std::uint8_t>(paper[0]), static_cast<std::uint8_t>(paper[1]),
                         static_cast<std::uint8_t>(paper[2])),
                   dpi);
  if (layers.inks.empty()) {
    return std::nullopt;
  }
  return layers;
}

}  // namespace

std::optional<PageLayers> SplitPage(const RgbBitmap& page, std::int32_t dpi, bool grey) {
  dpi = std::max(dpi, 50);
  // Leptonica's background estimate needs a few tiles of the page.
  if (page.Width() < 64 || page.Height() < 64) {
    return std::nullopt;
  }
  if (dpi < kFineMasksBelow) {
    return SplitScaled(Doubled(page), 2 * dpi, grey, 2);
  }
  return SplitScaled(page, dpi, grey, 1);
}

}  // namespace pagefold::mrc
