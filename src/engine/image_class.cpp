/*
 * Sorts an image by its stored sample layout into the class that picks its codec, names each
 * class, and looks up a layout's log label in a small table.
 */
#include "engine/image_class.h"

namespace pagefold {

ImageClass ImageClassOf(const ImageInfo& info, bool bwAsColour) {
  // Only 1 bit by 1 sample counts as black-and-white, and bwAsColour moves even that to Colour.
  if (info.BitsPerSample == 1 && info.SamplesPerPixel == 1) {
    return bwAsColour ? ImageClass::Colour : ImageClass::BlackWhite;
  }
  // Any other single-sample layout, such as 4 or 8 bits, is Grey; every multi-sample layout is
  // Colour.
  if (info.SamplesPerPixel == 1) {
    return ImageClass::Grey;
  }
  return ImageClass::Colour;
}

std::string_view ImageClassName(ImageClass imageClass) {
  switch (imageClass) {
    case ImageClass::BlackWhite:
      return "BlackWhite";
    case ImageClass::Grey:
      return "Grey";
    case ImageClass::Colour:
      return "Colour";
  }
  // Reached only for a value outside the enum.
  return "Colour";
}

std::string DescribePixelFormat(const ImageInfo& info) {
  struct Label {
    int samples;
    int bits;
    const char* text;
  };
  static constexpr Label kLabels[] = {
      {1, 1, "黑白二值"},   {1, 4, "位深度4"},    {1, 8, "8位/灰度"},
      {3, 8, "24位真彩色"}, {4, 8, "32位真彩色"},
  };
  // Layouts are matched exactly, so 16 bits by 3 samples gets the fallback label.
  for (const Label& label : kLabels) {
    if (info.SamplesPerPixel == label.samples && info.BitsPerSample == label.bits) {
      return label.text;
    }
  }
  return "未知";
}

}  // namespace pagefold
