#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pagefold {

// The formats that the imaging layer recognises. Rows that it cannot decode yet (Dicom, Wmf,
// Emf, CameraRaw, Psd, HdPhoto) are still recognised by extension so that the table is whole,
// but their content is never recognised and so they always report Unknown.
enum class ImageFormat {
  Unknown,
  Tiff,
  Gif,
  Jpeg,
  Pcx,
  Bmp,
  Ico,
  Cur,
  Png,
  Dicom,
  Wmf,
  Emf,
  Tga,
  Pxm,
  Wbmp,
  Jp2,
  J2k,
  Dcx,
  CameraRaw,
  Psd,
  HdPhoto,
};

// The member's name as written in code ("Tiff", "Jpeg", ...).
std::string_view FormatName(ImageFormat format);

// Registered extensions in upper case, without the dot.
std::span<const std::string_view> FormatExtensions(ImageFormat format);

// The format whose table row registers this extension (with or without the leading dot, any
// case); Unknown when none does.
ImageFormat FormatForExtension(std::string_view extension);

}  // namespace pagefold
