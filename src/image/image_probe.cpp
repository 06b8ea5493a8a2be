/*
 * Checks an image file before conversion and reports each failure as an Error whose message names
 * the check and the file. Reader refusals (ImageReadError) are caught and raised again with the
 * path and the reader's reason. The checks run in a fixed order: the file exists, it is readable,
 * the index is not negative, the format is known, a JPEG decodes fully, there is at least one
 * image, and the index is in range.
 */
#include "image/image_probe.h"

#include "image/image_errors.h"
#include "util/error.h"
#include "util/files.h"

namespace pagefold {
namespace {

ImageInfo ReadInfoOrRaise(ImageSource& source, int index) {
  try {
    return source.ReadInfoOrRaise(index);
  } catch (const ImageReadError& error) {
    throw Error("图像信息获取失败!" + source.Path() + " " + error.what());
  }
}

}  // namespace

ImageSource OpenImageSource(const std::string& path) {
  if (!PathExists(path)) {
    throw Error("文件不存在!" + path);
  }
  RequireReadableFile(path);
  return ImageSource(path);
}

ImageInfo ProbeImage(const std::string& path, int index) {
  ImageSource source = OpenImageSource(path);
  return ProbeImage(source, index);
}

ImageInfo ProbeImage(ImageSource& source, int index) {
  const std::string& path = source.Path();
  if (index < 0) {
    throw Error("序号不能为负数!" + std::to_string(index));
  }
  ImageInfo info = ReadInfoOrRaise(source, index);
  if (info.Format == ImageFormat::Unknown) {
    throw Error("未知的图像类型!" + path);
  }
  // The full decode replaces info with the decoded image's own info. The source keeps the pixels,
  // so the next decoding of this index does not decode again.
  if (info.Format == ImageFormat::Jpeg) {
    try {
      info = source.DecodeAndKeepOrRaise(index);
    } catch (const ImageReadError& error) {
      throw Error("图像加载失败!" + path + " " + error.what());
    }
  }
  if (info.ImageCount < 1) {
    throw Error("图像个数不能为0!" + path);
  }
  if (index >= info.ImageCount) {
    throw Error("序号不能超过!" + std::to_string(info.ImageCount - 1));
  }
  return info;
}

int CheckImageFile(const std::string& path) {
  ImageSource source = OpenImageSource(path);
  std::string reason;
  int count = 0;
  try {
    const ImageInfo info = ReadInfoOrRaise(source, 0);
    if (info.Format == ImageFormat::Unknown) {
      throw Error("未知的图像类型!" + path);
    }
    count = info.ImageCount;
  } catch (const Error& error) {
    reason = error.what();
  }
  if (count <= 0) {
    throw Error("文件不是合法的图像文件!" + reason + "\r\n" + path);
  }
  return count;
}

}  // namespace pagefold
