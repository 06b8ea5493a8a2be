#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <string>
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

// Walks the records of the file and calls onFrame(frame, control) after each image
// descriptor; onFrame must consume the frame's pixel data and returns false to stop. Damage
// after a complete frame ends the walk like a trailer would, as viewers do with truncated
// animations.
template <typename OnFrame>
void WalkFrames(GifFileType* gif, OnFrame&& onFrame) {
  GraphicsControlBlock control = NoControl();
  int frames = 0;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      if (frames > 0) {
        return;
      }
      FailWith("cannot read GIF", gif->Error);
    }
    if (type == TERMINATE_RECORD_TYPE) {
      return;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        FailWith("cannot read GIF extension", gif->Error);
      }
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) {
        control = NoControl();
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          FailWith("cannot read GIF extension", gif->Error);
        }
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) {
      FailWith("unexpected GIF record", gif->Error);
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      if (frames > 0) {
        return;
      }
      FailWith("cannot read GIF image descriptor", gif->Error);
    }
    if (frames == kMaxFrames) {
      throw ImageLimitError("GIF has too many frames");
    }
    if (!onFrame(frames, control)) {
      return;
    }
    ++frames;
    control = NoControl();
  }
}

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

}  // namespace

// Every frame is counted; the layout is that of the chosen frame's colour table. The size is
// the logical screen's, which is what decoding a frame yields.
ImageInfo ReadGifInfo(const std::string& path, int index) {
  const GifHandle gif = OpenGif(path);
  ImageInfo info;
  info.Width = gif->SWidth;
  info.Height = gif->SHeight;
  info.SamplesPerPixel = 1;
  info.ImageIndex = index;
  info.ImageCount = 0;
  WalkFrames(gif.get(), [&](int frame, const GraphicsControlBlock&) {
    if (frame == index) {
      info.BitsPerSample = BitsOfColourMap(ColourMapOfFrame(gif.get()));
    }
    if (!SkipFramePixels(gif.get())) {
      return false;  // a damaged frame ends the count
    }
    info.ImageCount = frame + 1;
    return true;
  });
  if (info.ImageCount == 0) {
    FailWith("GIF without a readable frame", gif->Error);
  }
  if (index < 0 || index >= info.ImageCount) {
    throw ImageReadError("GIF has no frame " + std::to_string(index));
  }
  return info;
}

// Frame N is shown as a viewer shows it: frames 0..N drawn in turn on the logical screen, each
// earlier one disposed of as its control block says.
DecodedImage DecodeGif(const std::string& path, int index) {
  DecodedImage image;
  image.info = ReadGifInfo(path, index);
  const GifHandle gif = OpenGif(path);
  GifCanvas canvas(gif->SWidth, gif->SHeight);
  WalkFrames(gif.get(), [&](int frame, const GraphicsControlBlock& control) {
    canvas.DisposePrevious();
    canvas.DrawFrame(gif.get(), control);
    return frame < index;
  });
  image.bitmap = BitmapOfCanvas(canvas, image.info.BitsPerSample == 1);
  return image;
}

}  // namespace pagefold
