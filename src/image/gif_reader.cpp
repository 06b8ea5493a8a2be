#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/convert.h"
#include "image/format_readers.h"
#include "image/image_errors.h"
#include "image/image_limits.h"

namespace pagefold {
namespace {

// giflib keeps a small record of every frame it has passed; a file with more frames than any
// animation needs is refused rather than counted.
constexpr int kMaxFrames = 100'000;
constexpr std::int64_t kMaxGifScreenPixels = 64'000'000;

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void FailWith(const std::string& what, int code) {
  const char* reason = GifErrorString(code);
  throw ImageReadError(what + ": " + (reason != nullptr ? reason : "unknown giflib error"));
}

GifHandle OpenGif(const std::string& path) {
  int code = 0;
  GifHandle gif(DGifOpenFileName(path.c_str(), &code));
  if (!gif) {
    FailWith("cannot open GIF", code);
  }
  if (gif->SWidth <= 0 || gif->SHeight <= 0) {
    throw ImageReadError("GIF without a logical screen size");
  }
  // The screen is drawn in full whatever the frames cover, so a few header bytes could demand
  // gigabytes; no real GIF, not even a 600 dpi page, needs more than this.
  if (gif->SWidth > kMaxImageDimension || gif->SHeight > kMaxImageDimension ||
      std::int64_t{gif->SWidth} * gif->SHeight > kMaxGifScreenPixels) {
    throw ImageLimitError("GIF logical screen too large");
  }
  return gif;
}

GraphicsControlBlock NoControl() {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  return control;
}

// One pass through the frames of a GIF file, a frame at a time.
class FramePass {
 public:
  explicit FramePass(const std::string& path) : gif_(OpenGif(path)) {}

  GifFileType* Gif() const { return gif_.get(); }
  // The graphic control block that came before the current frame.
  const GraphicsControlBlock& Control() const { return control_; }

  // Reads the records up to the next image descriptor; false when the file has no further
  // frame. The current frame's pixel data must have been consumed. Damage after a complete frame
  // ends the file like a trailer would, as viewers do with truncated animations.
  bool Next() {
    control_ = NoControl();
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) {
        if (frames_ > 0) {
          return false;
        }
        FailWith("cannot read GIF", gif_->Error);
      }
      if (type == TERMINATE_RECORD_TYPE) {
        return false;
      }
      if (type == EXTENSION_RECORD_TYPE) {
        ReadExtension();
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) {
        FailWith("unexpected GIF record", gif_->Error);
      }
      if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) {
        if (frames_ > 0) {
          return false;
        }
        FailWith("cannot read GIF image descriptor", gif_->Error);
      }
      if (frames_ == kMaxFrames) {
        throw ImageLimitError("GIF has too many frames");
      }
      ++frames_;
      return true;
    }
  }

 private:
  void ReadExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR) {
      FailWith("cannot read GIF extension", gif_->Error);
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
        DGifExtensionToGCB(block[0], block + 1, &control_) == GIF_ERROR) {
      control_ = NoControl();
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR) {
        FailWith("cannot read GIF extension", gif_->Error);
      }
    }
  }

  GifHandle gif_;
  GraphicsControlBlock control_ = NoControl();
  int frames_ = 0;  // frames whose descriptor was read
};

// Passes over the compressed pixels of the current frame without decoding them.
bool SkipFramePixels(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
    return false;
  }
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) {
      return false;
    }
  }
  return true;
}

const ColorMapObject* ColourMapOfFrame(const GifFileType* gif) {
  return gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
}

// A two-entry colour table is bilevel, up to sixteen entries a 16-colour palette.
std::int32_t BitsOfColourMap(const ColorMapObject* map) {
  if (map == nullptr) {
    return 8;
  }
  if (map->ColorCount <= 2) {
    return 1;
  }
  return map->ColorCount <= 16 ? 4 : 8;
}

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;  // 0 where no frame has drawn (or the area was cleared)
};

struct FrameRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The logical screen with frames drawn one after another, disposal methods applied.
class GifCanvas {
 public:
  GifCanvas(std::int32_t width, std::int32_t height)
      : width_(width), height_(height), pixels_(CheckedBitmapBytes(width, height, 32) / 4) {}

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  const Rgba& At(std::int32_t x, std::int32_t y) const {
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
  }

  // Undoes the previous frame as its disposal method asks, before the next one is drawn.
  void DisposePrevious() {
    if (previousDisposal_ == DISPOSE_BACKGROUND) {
      ForEachCovered(previousRect_, [](Rgba& pixel) { pixel = Rgba{}; });
    } else if (previousDisposal_ == DISPOSE_PREVIOUS && !saved_.empty()) {
      pixels_.swap(saved_);
    }
    previousDisposal_ = DISPOSAL_UNSPECIFIED;
  }

  void DrawFrame(GifFileType* gif, const GraphicsControlBlock& control) {
    const GifImageDesc& desc = gif->Image;
    const FrameRect rect{desc.Left, desc.Top, desc.Width, desc.Height};
    CheckedBitmapBytes(rect.width, rect.height, 8);
    if (control.DisposalMode == DISPOSE_PREVIOUS) {
      saved_ = pixels_;
    }
    const ColorMapObject* map = ColourMapOfFrame(gif);
    std::vector<GifPixelType> line(static_cast<std::size_t>(rect.width));
    for (std::int32_t i = 0; i < rect.height; ++i) {
      if (DGifGetLine(gif, line.data(), rect.width) == GIF_ERROR) {
        FailWith("cannot decode GIF frame", gif->Error);
      }
      const std::int32_t y = rect.top + (desc.Interlace ? InterlacedRow(i, rect.height) : i);
      if (y >= height_) {
        continue;
      }
      for (std::int32_t x = 0; x < rect.width && rect.left + x < width_; ++x) {
        if (line[x] != control.TransparentColor) {
          pixels_[static_cast<std::size_t>(y) * width_ + rect.left + x] = ColourOf(map, line[x]);
        }
      }
    }
    previousDisposal_ = control.DisposalMode;
    previousRect_ = rect;
  }

 private:
  // GIF89a appendix E: rows 0, 8, 16 ...; then 4, 12 ...; then 2, 6 ...; then 1, 3 ...
  static std::int32_t InterlacedRow(std::int32_t sent, std::int32_t height) {
    constexpr std::int32_t kStart[] = {0, 4, 2, 1};
    constexpr std::int32_t kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      const std::int32_t rows = (height - kStart[pass] + kStep[pass] - 1) / kStep[pass];
      if (sent < rows) {
        return kStart[pass] + sent * kStep[pass];
      }
      sent -= std::max(rows, 0);
    }
    return height;  // not reached for a consistent frame
  }

  // Without any colour table the indices are taken as grey levels; an index beyond the table
  // draws black.
  static Rgba ColourOf(const ColorMapObject* map, GifPixelType index) {
    if (map == nullptr) {
      return {index, index, index, 255};
    }
    if (index >= map->ColorCount) {
      return {0, 0, 0, 255};
    }
    const GifColorType& colour = map->Colors[index];
    return {colour.Red, colour.Green, colour.Blue, 255};
  }

  template <typename Change>
  void ForEachCovered(const FrameRect& rect, Change&& change) {
    for (std::int32_t y = rect.top; y < rect.top + rect.height && y < height_; ++y) {
      for (std::int32_t x = rect.left; x < rect.left + rect.width && x < width_; ++x) {
        change(pixels_[static_cast<std::size_t>(y) * width_ + x]);
      }
    }
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<Rgba> pixels_;
  std::vector<Rgba> saved_;
  int previousDisposal_ = DISPOSAL_UNSPECIFIED;
  FrameRect previousRect_;
};

// Uncovered pixels show the page: white.
Bitmap BitmapOfCanvas(const GifCanvas& canvas, bool bilevel) {
  if (bilevel) {
    BilevelBitmap bitmap(canvas.Width(), canvas.Height());
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
      for (std::int32_t x = 0; x < canvas.Width(); ++x) {
        const Rgba& pixel = canvas.At(x, y);
        bitmap.SetBlack(x, y,
                        pixel.alpha != 0 && GreyLevel(pixel.red, pixel.green, pixel.blue) < 128);
      }
    }
    return bitmap;
  }
  RgbBitmap bitmap(canvas.Width(), canvas.Height());
  for (std::int32_t y = 0; y < canvas.Height(); ++y) {
    auto out = bitmap.Row(y);
    for (std::int32_t x = 0; x < canvas.Width(); ++x) {
      const Rgba& pixel = canvas.At(x, y);
      const bool drawn = pixel.alpha != 0;
      out[3 * x] = drawn ? pixel.red : 255;
      out[3 * x + 1] = drawn ? pixel.green : 255;
      out[3 * x + 2] = drawn ? pixel.blue : 255;
    }
  }
  return bitmap;
}

// The frames of one GIF file: counted, with the layout of each, in a first pass that does not
// decode them, then drawn one after another on the logical screen in a second, which goes on
// from the frame last drawn.
class GifFrames final : public FrameReader {
 public:
  explicit GifFrames(std::string path) : path_(std::move(path)) {
    FramePass pass(path_);
    width_ = pass.Gif()->SWidth;
    height_ = pass.Gif()->SHeight;
    while (pass.Next()) {
      const std::int32_t bits = BitsOfColourMap(ColourMapOfFrame(pass.Gif()));
      if (!SkipFramePixels(pass.Gif())) {
        break;  // a damaged frame ends the count
      }
      bitsOfFrame_.push_back(static_cast<std::uint8_t>(bits));
    }
    if (bitsOfFrame_.empty()) {
      FailWith("GIF without a readable frame", pass.Gif()->Error);
    }
  }

  // The size is the logical screen's, which is what decoding a frame yields; the layout is that
  // of the frame's colour table.
  ImageInfo ReadInfo(int index) override {
    const auto count = static_cast<std::int32_t>(bitsOfFrame_.size());
    if (index < 0 || index >= count) {
      throw ImageReadError("GIF has no frame " + std::to_string(index));
    }
    ImageInfo info;
    info.Width = width_;
    info.Height = height_;
    info.BitsPerSample = bitsOfFrame_[static_cast<std::size_t>(index)];
    info.SamplesPerPixel = 1;
    info.ImageCount = count;
    info.ImageIndex = index;
    return info;
  }

  // Frame N is shown as a viewer shows it: frames 0..N drawn in turn on the logical screen, each
  // earlier one disposed of as its control block says. An earlier frame than the one last drawn
  // is drawn again from the first.
  DecodedImage Decode(int index) override {
    DecodedImage image;
    image.info = ReadInfo(index);
    if (drawing_ && drawing_->drawn > index) {
      drawing_.reset();
    }
    if (!drawing_) {
      drawing_.emplace(path_, width_, height_);
    }
    try {
      while (drawing_->drawn < index) {
        if (!drawing_->pass.Next()) {
          throw ImageReadError("GIF has no frame " + std::to_string(index));
        }
        drawing_->canvas.DisposePrevious();
        drawing_->canvas.DrawFrame(drawing_->pass.Gif(), drawing_->pass.Control());
        ++drawing_->drawn;
      }
    } catch (...) {
      drawing_.reset();  // a frame drawn in part leaves nothing to go on from
      throw;
    }
    image.bitmap = BitmapOfCanvas(drawing_->canvas, image.info.BitsPerSample == 1);
    return image;
  }

 private:
  struct Drawing {
    Drawing(const std::string& path, std::int32_t width, std::int32_t height)
        : pass(path), canvas(width, height) {}

    FramePass pass;
    GifCanvas canvas;
    int drawn = -1;  // the frame the canvas shows
  };

  std::string path_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::vector<std::uint8_t> bitsOfFrame_;  // of every frame counted
  std::optional<Drawing> drawing_;
};

}  // namespace

std::unique_ptr<FrameReader> OpenGifFrames(const std::string& path) {
  return std::make_unique<GifFrames>(path);
}

}  // namespace pagefold
