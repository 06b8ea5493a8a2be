#include "engine/jbig2_encoding.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/big_endian.h"
#include "image/convert.h"
#include "image/image_errors.h"
#include "image/image_reader.h"
#include "image/image_writers.h"
#include "platform/process_runner.h"
#include "platform/temp_folder.h"
#include "util/error.h"
#include "util/files.h"
#include "util/message_pump.h"
#include "util/number_text.h"
#include "util/path_text.h"
#include "util/unique_handles.h"

namespace pagefold {
namespace {

constexpr double kLowestThreshold = 0.4;
constexpr double kHighestThreshold = 0.9;

// The page information segment must start within this window after the 10 bytes that open the
// file header (ITU-T T.88, Annex D.4 and 7.4.8).
constexpr long kSearchStart = 10;
constexpr std::size_t kSearchLength = 3072;

// How much of what the encoder wrote to its standard error goes into a message.
constexpr std::size_t kErrorTextLimit = 1000;

struct EncoderInput {
  std::string path;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t dpiX = 96;
};

// The encoder reads bilevel BMP files; anything else is thresholded and written as one.
EncoderInput PrepareEncoderInput(const std::string& sourcePath, const std::string& bmpPath) {
  const std::optional<ImageInfo> info = ReadImageInfo(sourcePath, 0);
  if (!info) {
    throw Error("图像文件加载失败!" + sourcePath);
  }
  if (info->Format == ImageFormat::Unknown) {
    throw Error("未知的图像类型!" + sourcePath);
  }
  if (info->Format == ImageFormat::Bmp && info->BitsPerSample == 1 && info->SamplesPerPixel == 1) {
    return {sourcePath, info->Width, info->Height, info->DpiX};
  }
  const std::optional<DecodedImage> decoded = DecodeImage(sourcePath, 0);
  if (!decoded) {
    throw Error("图像文件加载失败!" + sourcePath);
  }
  const BilevelBitmap bilevel = ThresholdToBilevel(decoded->bitmap, 128);
  try {
    WriteBilevelBmp(bmpPath, bilevel, {decoded->info.DpiX, decoded->info.DpiY});
  } catch (const ImageWriteError&) {
    throw Error("图像文件保存失败!" + bmpPath);
  }
  return {bmpPath, bilevel.Width(), bilevel.Height(), decoded->info.DpiX};
}

// Writes the resolution into the page information that the encoder leaves at zero.
void PatchResolution(const std::string& outputPath, const EncoderInput& input) {
  UniqueFile file(std::fopen(outputPath.c_str(), "r+b"));
  if (!file) {
    throw Error("文件打开失败!" + outputPath);
  }
  std::string window(kSearchLength, '\0');
  std::size_t got = 0;
  if (std::fseek(file.get(), kSearchStart, SEEK_SET) == 0) {
    got = std::fread(window.data(), 1, window.size(), file.get());
  }
  window.resize(got);
  const std::string pattern = IntToBigEndianBytes(input.width, 8) +
                              IntToBigEndianBytes(input.height, 8) + std::string(8, '\0');
  const std::size_t at = window.find(pattern);
  if (at == std::string::npos) {
    throw Error("设置jbig2文件dpi失败!" + outputPath);
  }
  const long resolutionField = kSearchStart + static_cast<long>(at) + 8;
  if (std::fseek(file.get(), resolutionField, SEEK_SET) != 0 ||
      !WriteBigEndian(file.get(), input.dpiX, 8) || !WriteBigEndian(file.get(), input.dpiX, 8) ||
      std::fclose(file.release()) != 0) {
    throw Error("设置jbig2文件dpi失败!" + outputPath);
  }
}

// The start of what the encoder wrote to standard error, trimmed, cut to kErrorTextLimit bytes
// at a character boundary.
std::string EncoderErrorText(const std::string& errorPath) {
  std::string text(kErrorTextLimit + 1, '\0');
  UniqueFile file(std::fopen(errorPath.c_str(), "rb"));
  text.resize(file ? std::fread(text.data(), 1, text.size(), file.get()) : 0);
  const bool cut = text.size() > kErrorTextLimit;
  if (cut) {
    std::size_t end = kErrorTextLimit;
    // UTF-8 continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    text.resize(end);
  }
  text = Trim(text);
  return cut ? text + "..." : text;
}

// Raises "jbig2编码失败!" with why, when the encoder did not run to a successful end.
void CheckEncoderRan(const RunOutcome& run, const std::string& encoderPath,
                     const std::string& errorPath) {
  if (!run.started) {
    throw Error("jbig2编码失败!无法启动\r\n" + encoderPath + "\r\n" +
                std::system_category().message(run.startError));
  }
  std::string cause;
  if (!run.finished) {
    cause = "编码被中止";
  } else if (!run.exit.exited) {
    cause = "被信号" + std::to_string(run.exit.signal) + "终止";
  } else if (run.exit.exitCode != 0) {
    cause = "退出码" + std::to_string(run.exit.exitCode);
  } else {
    return;
  }
  const std::string errorText = EncoderErrorText(errorPath);
  throw Error("jbig2编码失败!" + cause + (errorText.empty() ? "" : "\r\n" + errorText));
}

}  // namespace

std::string Jbig2ThresholdText(double threshold) {
  return FormatGeneral(std::clamp(threshold, kLowestThreshold, kHighestThreshold), 15);
}

void EncodeJbig2(const std::string& encoderPath, const std::string& sourcePath,
                 const std::string& outputPath, double threshold, bool lossless) {
  const std::string bmpPath = TempFolder(false) + "img2jbig2_demo.bmp";
  const std::string errorPath = outputPath + ".stderr";
  if (!PathExists(encoderPath)) {
    throw Error("文件不存在!" + encoderPath);
  }
  if (!PathExists(sourcePath)) {
    throw Error("文件不存在!" + sourcePath);
  }
  DeleteFileRetry(outputPath, true, 3);
  EnsureFolderOf(outputPath);
  EnsureFolderOf(bmpPath);
  DeleteFileRetry(bmpPath, true, 3);

  const auto removeWorkFiles = [&] {
    DeleteFileRetry(bmpPath, false, 3);
    DeleteFileRetry(errorPath, false, 3);
  };
  try {
    const EncoderInput input = PrepareEncoderInput(sourcePath, bmpPath);
    RunOptions options;
    options.streams = {outputPath, errorPath};
    std::vector<std::string> arguments = {"-t", Jbig2ThresholdText(threshold), "-s"};
    if (lossless) {
      arguments.push_back("-l");
    }
    arguments.push_back(input.path);
    const RunOutcome run = RunProcess(encoderPath, arguments, options);
    PumpMessages();
    CheckEncoderRan(run, encoderPath, errorPath);
    PatchResolution(outputPath, input);
  } catch (...) {
    removeWorkFiles();
    throw;
  }
  removeWorkFiles();
}

}  // namespace pagefold
