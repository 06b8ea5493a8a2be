/*
 * Builds QFileDialog name filters from the imaging layer's format table. Each format's extensions
 * become lower-case "*.ext" patterns. All the formats together make the general filter, and each
 * format also gets a filter of its own after it.
 */
#include "app/image_filters.h"

#include <QStringList>

#include "image/image_format.h"

namespace pagefold::app {
namespace {

// The formats that the imaging layer decodes, in its table order.
constexpr ImageFormat kReadable[] = {
    ImageFormat::Tiff, ImageFormat::Gif, ImageFormat::Jpeg, ImageFormat::Pcx, ImageFormat::Bmp,
    ImageFormat::Ico,  ImageFormat::Cur, ImageFormat::Png,  ImageFormat::Tga, ImageFormat::Pxm,
    ImageFormat::Wbmp, ImageFormat::Jp2, ImageFormat::J2k,  ImageFormat::Dcx,
};

QString Patterns(ImageFormat format) {
  QStringList patterns;
  for (const std::string_view extension : FormatExtensions(format)) {
    // Patterns are lower-cased, so an extension listed as "TIF" becomes "*.tif".
    patterns << QStringLiteral("*.") +
                    QString::fromLatin1(extension.data(), extension.size()).toLower();
  }
  return patterns.join(QLatin1Char(' '));
}

}  // namespace

QString GeneralImageFilter() {
  QStringList all;
  for (const ImageFormat format : kReadable) {
    all << Patterns(format);
  }
  // Qt separates filters with ";;". The catch-all filter comes second, so the general image filter
  // is the one selected first.
  return QStringLiteral("一般图像文件 (%1);;所有文件 (*.*)").arg(all.join(QLatin1Char(' ')));
}

QString ImageFilterByFormat() {
  QString filter = GeneralImageFilter();
  for (const ImageFormat format : kReadable) {
    const std::string_view name = FormatName(format);
    filter += QStringLiteral(";;%1 (%2)")
                  .arg(QString::fromLatin1(name.data(), name.size()), Patterns(format));
  }
  return filter;
}

}  // namespace pagefold::app
