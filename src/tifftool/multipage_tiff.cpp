#include "tifftool/multipage_tiff.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "image/image_errors.h"
#include "image/image_probe.h"
#include "image/image_reader.h"
#include "image/image_writers.h"
#include "util/error.h"
#include "util/files.h"
#include "util/message_pump.h"

namespace pagefold {
namespace {

// Same file by identity when both exist (links, "..", other spellings), else by normal form.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) {
    return true;
  }
  return std::filesystem::absolute(a, error).lexically_normal() ==
         std::filesystem::absolute(b, error).lexically_normal();
}

// The old output is deleted before the sources are read, so an output that is also a source
// would be gone before its pages could be copied.
void RefuseOutputAmongSources(const std::vector<std::string>& sources, const std::string& output) {
  for (const std::string& source : sources) {
    if (SameFile(source, output)) {
      throw Error("输出文件不能是列表中的文件!\r\n" + output);
    }
  }
}

void WritePage(const std::string& output, const DecodedImage& page, bool first) {
  const Resolution resolution{page.info.DpiX, page.info.DpiY};
  try {
    WriteTiff(output, page.bitmap, resolution, TiffCompression::Lzw,
              first ? TiffWriteMode::NewFile : TiffWriteMode::AppendPage);
  } catch (const ImageWriteError&) {
    throw Error("图像保存失败!" + output);
  }
}

}  // namespace

void BuildMultipageTiff(const std::vector<std::string>& sources, const std::string& output,
                        const TiffBuildStart& start, const TiffBuildStep& step) {
  RefuseOutputAmongSources(sources, output);
  EnsureFolderOf(output);
  DeleteFileRetry(output, true);
  start(static_cast<int>(sources.size()));
  PumpMessages();
  int pagesWritten = 0;
  for (const std::string& source : sources) {
    step(source);
    PumpMessages();
    const int count = CheckImageFile(source);
    for (int index = 0; index < count; ++index) {
      PumpMessages();
      const std::optional<DecodedImage> page = DecodeImage(source, index);
      if (!page) {
        throw Error("不是合法的图像文件!\r\n" + source);
      }
      WritePage(output, *page, pagesWritten == 0);
      ++pagesWritten;
    }
  }
}

}  // namespace pagefold
