/*
 * Maps each ImageFormat to its display name and its registered file extensions through one fixed
 * table, and maps an extension back to a format. FormatName and FormatExtensions find a format's
 * row by a linear scan. FormatForExtension drops one leading dot, upper-cases ASCII letters and
 * scans every extension of every row in table order, so the first row that registers an extension
 * wins. Unknown has no row, so it gets the name "Unknown" and an empty span.
 */
#include "image/image_format.h"

#include <array>

#include "util/path_text.h"

namespace pagefold {
namespace {

// One table row. extensions views one of the static k...Ext arrays below, whose entries must be
// upper case and without a dot, because FormatForExtension compares against them exactly.
struct FormatRow {
  ImageFormat format;
  std::string_view name;
  std::span<const std::string_view> extensions;
};

using namespace std::string_view_literals;
constexpr std::array kTiffExt = {"TIF"sv, "TIFF"sv, "FAX"sv, "G3N"sv, "G3F"sv, "XIF"sv};
constexpr std::array kGifExt = {"GIF"sv};
constexpr std::array kJpegExt = {"JPG"sv, "JPEG"sv, "JPE"sv, "JIF"sv};
constexpr std::array kPcxExt = {"PCX"sv};
constexpr std::array kBmpExt = {"BMP"sv, "DIB"sv, "RLE"sv};
constexpr std::array kIcoExt = {"ICO"sv};
constexpr std::array kCurExt = {"CUR"sv};
constexpr std::array kPngExt = {"PNG"sv};
constexpr std::array kDicomExt = {"DCM"sv, "DIC"sv, "DICOM"sv, "V2"sv};
constexpr std::array kWmfExt = {"WMF"sv};
constexpr std::array kEmfExt = {"EMF"sv};
constexpr std::array kTgaExt = {"TGA"sv, "TARGA"sv, "VDA"sv, "ICB"sv, "VST"sv, "PIX"sv};
constexpr std::array kPxmExt = {"PXM"sv, "PPM"sv, "PGM"sv, "PBM"sv};
constexpr std::array kWbmpExt = {"WBMP"sv};
constexpr std::array kJp2Ext = {"JP2"sv};
constexpr std::array kJ2kExt = {"J2K"sv, "JPC"sv, "J2C"sv};
constexpr std::array kDcxExt = {"DCX"sv};
constexpr std::array kCameraRawExt = {"CRW"sv, "CR2"sv, "NEF"sv, "RAW"sv, "PEF"sv, "RAF"sv, "X3F"sv,
                                      "BAY"sv, "ORF"sv, "SRF"sv, "MRW"sv, "DCR"sv, "SR2"sv};
constexpr std::array kPsdExt = {"PSD"sv};
constexpr std::array kHdPhotoExt = {"WDP"sv, "HDP"sv};

// One row for each enum member except Unknown. A format left out of this table gets the name
// "Unknown", no extensions, and is never returned by FormatForExtension.
const std::array<FormatRow, 20> kFormatTable = {{
    {ImageFormat::Tiff, "Tiff", kTiffExt},    {ImageFormat::Gif, "Gif", kGifExt},
    {ImageFormat::Jpeg, "Jpeg", kJpegExt},    {ImageFormat::Pcx, "Pcx", kPcxExt},
    {ImageFormat::Bmp, "Bmp", kBmpExt},       {ImageFormat::Ico, "Ico", kIcoExt},
    {ImageFormat::Cur, "Cur", kCurExt},       {ImageFormat::Png, "Png", kPngExt},
    {ImageFormat::Dicom, "Dicom", kDicomExt}, {ImageFormat::Wmf, "Wmf", kWmfExt},
    {ImageFormat::Emf, "Emf", kEmfExt},       {ImageFormat::Tga, "Tga", kTgaExt},
    {ImageFormat::Pxm, "Pxm", kPxmExt},       {ImageFormat::Wbmp, "Wbmp", kWbmpExt},
    {ImageFormat::Jp2, "Jp2", kJp2Ext},       {ImageFormat::J2k, "J2k", kJ2kExt},
    {ImageFormat::Dcx, "Dcx", kDcxExt},       {ImageFormat::CameraRaw, "CameraRaw", kCameraRawExt},
    {ImageFormat::Psd, "Psd", kPsdExt},       {ImageFormat::HdPhoto, "HdPhoto", kHdPhotoExt},
}};

const FormatRow* RowOf(ImageFormat format) {
  for (const FormatRow& row : kFormatTable) {
    if (row.format == format) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

std::string_view FormatName(ImageFormat format) {
  const FormatRow* row = RowOf(format);
  return row ? row->name : "Unknown";
}

std::span<const std::string_view> FormatExtensions(ImageFormat format) {
  const FormatRow* row = RowOf(format);
  return row ? row->extensions : std::span<const std::string_view>();
}

ImageFormat FormatForExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') {
    extension.remove_prefix(1);
  }
  // Only ASCII a-z are raised; other bytes are compared as they stand. For example, ".tiff" loses
  // its dot, becomes "TIFF" and matches the Tiff row, as do "TIF" and "tif".
  const std::string upper = [&] {
    std::string text(extension);
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    return text;
  }();
  for (const FormatRow& row : kFormatTable) {
    for (std::string_view registered : row.extensions) {
      if (registered == upper) {
        return row.format;
      }
    }
  }
  // Also reached for an empty extension or a lone ".", since no row registers an empty name.
  return ImageFormat::Unknown;
}

}  // namespace pagefold
