/*
 * Runs an external JBIG2 encoder on one image or several and writes in the resolution it leaves at
 * zero. WithEncoderInputs checks the paths, clears the output and thresholds every source that is
 * not a 1-bit BMP into a BMP work file. RunEncoder hands those inputs to the encoder with its two
 * streams sent to files, and CheckEncoderRan turns a failed run into an Error carrying the start
 * of its error text. After a successful run a one-page file has its resolution found by a
 * byte-pattern search, while a multi-page file is walked segment by segment. Work files and the
 * error file are removed however the encoding ends.
 */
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

// Bounds that Jbig2ThresholdText clamps any threshold into.
constexpr double kLowestThreshold = 0.4;
constexpr double kHighestThreshold = 0.9;

// The page information segment must start within this window after the 10 bytes that open the
// file header (ITU-T T.88, Annex D.4 and 7.4.8).
constexpr long kSearchStart = 10;
constexpr std::size_t kSearchLength = 3072;

// How much of what the encoder wrote to its standard error goes into a message.
constexpr std::size_t kErrorTextLimit = 1000;

// The file the encoder reads for one page, with the size and horizontal dpi used to find and fill
// its page information.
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
  // A 1-bit single-sample BMP goes to the encoder as it is, with no work file.
  if (info->Format == ImageFormat::Bmp && info->BitsPerSample == 1 && info->SamplesPerPixel == 1) {
    return {sourcePath, info->Width, info->Height, info->DpiX};
  }
  const std::optional<DecodedImage> decoded = DecodeImage(sourcePath, 0);
  if (!decoded) {
    throw Error("图像文件加载失败!" + sourcePath);
  }
  // Pixels are split at 128, and the size recorded is the bitmap's own.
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
  // Opened for update in place, without truncating.
  UniqueFile file(std::fopen(outputPath.c_str(), "r+b"));
  if (!file) {
    throw Error("文件打开失败!" + outputPath);
  }
  std::string window(kSearchLength, '\0');
  std::size_t got = 0;
  // A failed seek leaves the window empty, so the search below raises the dpi message.
  if (std::fseek(file.get(), kSearchStart, SEEK_SET) == 0) {
    got = std::fread(window.data(), 1, window.size(), file.get());
  }
  window.resize(got);
  // The page information data starts with width, height, x and y resolution, 4 bytes each; for 300
  // by 400 the pattern is 00 00 01 2C 00 00 01 90 then eight zero bytes.
  const std::string pattern = IntToBigEndianBytes(input.width, 8) +
                              IntToBigEndianBytes(input.height, 8) + std::string(8, '\0');
  const std::size_t at = window.find(pattern);
  if (at == std::string::npos) {
    throw Error("设置jbig2文件dpi失败!" + outputPath);
  }
  // Skips width and height, and adds kSearchStart back to turn the window offset into a file
  // offset.
  const long resolutionField = kSearchStart + static_cast<long>(at) + 8;
  // Both resolutions receive dpiX; closing the released handle here lets a failed close raise the
  // error.
  if (std::fseek(file.get(), resolutionField, SEEK_SET) != 0 ||
      !WriteBigEndian(file.get(), input.dpiX, 8) || !WriteBigEndian(file.get(), input.dpiX, 8) ||
      std::fclose(file.release()) != 0) {
    throw Error("设置jbig2文件dpi失败!" + outputPath);
  }
}

// Reads 4 bytes most significant first; callers check that they lie inside `bytes`.
std::uint32_t BigEndianAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Writes each page's resolution into the page information segments (ITU-T T.88 7.2 and 7.4.8) of
// the sequential file the encoder wrote, the page of association i + 1 from inputs[i].
void PatchPageResolutions(const std::string& outputPath, const std::vector<EncoderInput>& inputs) {
  const std::string failure = "设置jbig2文件dpi失败!" + outputPath;
  UniqueFile file(std::fopen(outputPath.c_str(), "r+b"));
  if (!file) {
    throw Error("文件打开失败!" + outputPath);
  }
  std::string bytes;
  char buffer[65536];
  // The whole file is read, patched in memory and written back at the same length.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    bytes.append(buffer, got);
  }
  // After the file header: identifier, flags and page count. Segment headers here use the short
  // form of the referred-to count.
  std::size_t at = kSearchStart + 3;
  std::size_t patched = 0;
  // 11 bytes is the shortest header: number 4, flags 1, count 1, page 1, length 4.
  while (at + 11 <= bytes.size()) {
    const std::uint32_t number = BigEndianAt(bytes, at);
    const auto flags = static_cast<unsigned char>(bytes[at + 4]);
    // The count sits in the top three bits of the short-form byte.
    const std::size_t referred = static_cast<unsigned char>(bytes[at + 5]) >> 5;
    // Referred-to numbers take 1, 2 or 4 bytes by this segment's own number: segment 300 uses
    // 2-byte references.
    const std::size_t numberSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    // Flag bit 0x40 selects a 4-byte page association.
    const std::size_t pageSize = (flags & 0x40) != 0 ? 4 : 1;
    const std::size_t pageAt = at + 6 + referred * numberSize;
    // A count above 4 or a header running past the end raises the dpi failure.
    if (referred > 4 || pageAt + pageSize + 4 > bytes.size()) {
      throw Error(failure);
    }
    const std::uint32_t page =
        pageSize == 4 ? BigEndianAt(bytes, pageAt) : static_cast<unsigned char>(bytes[pageAt]);
    const std::size_t dataAt = pageAt + pageSize + 4;
    const std::size_t dataLength = BigEndianAt(bytes, pageAt + pageSize);
    // Segment type 48 is page information.
    constexpr int kPageInformation = 48;
    // Only pages 1..inputs.size() whose data holds at least the 16 bytes of size and resolution
    // are patched.
    if ((flags & 0x3F) == kPageInformation && page >= 1 && page <= inputs.size() &&
        dataAt + 16 <= bytes.size()) {
      const std::int32_t dpi = inputs[page - 1].dpiX;
      // Offset 8 skips width and height; both resolutions take the page's dpiX.
      bytes.replace(dataAt + 8, 8, IntToBigEndianBytes(dpi, 8) + IntToBigEndianBytes(dpi, 8));
      ++patched;
    }
    // A length reaching past the end stops the loop at the next check.
    at = dataAt + dataLength;
  }
  // Exactly one patch per input is required, so a missing or repeated page information refuses the
  // file.
  if (patched != inputs.size() || std::fseek(file.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fclose(file.release()) != 0) {
    throw Error(failure);
  }
}

// The start of what the encoder wrote to standard error, trimmed, cut to kErrorTextLimit bytes
// at a character boundary.
std::string EncoderErrorText(const std::string& errorPath) {
  // Reads one byte beyond the limit to learn whether the text was cut.
  std::string text(kErrorTextLimit + 1, '\0');
  UniqueFile file(std::fopen(errorPath.c_str(), "rb"));
  // A missing error file gives empty text.
  text.resize(file ? std::fread(text.data(), 1, text.size(), file.get()) : 0);
  const bool cut = text.size() > kErrorTextLimit;
  if (cut) {
    // Steps back from the byte at the limit while it is a continuation byte, so a character
    // straddling the limit is dropped whole.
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
  // Checked in order: not finished, ended by a signal, then nonzero exit code.
  if (!run.finished) {
    cause = "编码被中止";
  } else if (!run.exit.exited) {
    cause = "被信号" + std::to_string(run.exit.signal) + "终止";
  } else if (run.exit.exitCode != 0) {
    cause = "退出码" + std::to_string(run.exit.exitCode);
  } else {
    // A clean exit returns without reading the error file.
    return;
  }
  const std::string errorText = EncoderErrorText(errorPath);
  throw Error("jbig2编码失败!" + cause + (errorText.empty() ? "" : "\r\n" + errorText));
}

// The encoder's arguments before its inputs.
std::vector<std::string> EncoderArguments(double threshold, bool lossless) {
  // The threshold passes through Jbig2ThresholdText, so it is clamped to 0.4..0.9.
  std::vector<std::string> arguments = {"-t", Jbig2ThresholdText(threshold), "-s"};
  if (lossless) {
    arguments.push_back("-l");
  }
  return arguments;
}

// Checks the encoder and the sources, clears the output, then runs `encode` with the prepared
// inputs (1-bit BMP work files where the sources are not) and removes the work files however it
// ends.
template <typename Encode>
void WithEncoderInputs(const std::string& encoderPath, const std::vector<std::string>& sourcePaths,
                       const std::string& outputPath, Encode&& encode) {
  // Every path is checked before any file is deleted.
  if (!PathExists(encoderPath)) {
    throw Error("文件不存在!" + encoderPath);
  }
  for (const std::string& sourcePath : sourcePaths) {
    if (!PathExists(sourcePath)) {
      throw Error("文件不存在!" + sourcePath);
    }
  }
  std::vector<std::string> bmpPaths;
  for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
    // Work names are fixed per index: the first has no suffix, then _1, _2 and so on.
    bmpPaths.push_back(TempFolder(false) + "img2jbig2_demo" +
                       (i == 0 ? std::string() : "_" + std::to_string(i)) + ".bmp");
  }
  const std::string errorPath = outputPath + ".stderr";
  // The old output goes before the run; every work BMP name is cleared too, whether or not it is
  // used.
  DeleteFileRetry(outputPath, true, 3);
  EnsureFolderOf(outputPath);
  for (const std::string& bmpPath : bmpPaths) {
    EnsureFolderOf(bmpPath);
    DeleteFileRetry(bmpPath, true, 3);
  }
  const auto removeWorkFiles = [&] {
    for (const std::string& bmpPath : bmpPaths) {
      DeleteFileRetry(bmpPath, false, 3);
    }
    DeleteFileRetry(errorPath, false, 3);
  };
  // A failure while preparing inputs also removes the work files.
  try {
    std::vector<EncoderInput> inputs;
    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
      inputs.push_back(PrepareEncoderInput(sourcePaths[i], bmpPaths[i]));
    }
    encode(inputs, errorPath);
  } catch (...) {
    removeWorkFiles();
    throw;
  }
  removeWorkFiles();
}

// Arguments are taken by value, so the inputs are appended to a copy.
void RunEncoder(const std::string& encoderPath, std::vector<std::string> arguments,
                const std::vector<EncoderInput>& inputs, const std::string& outputPath,
                const std::string& errorPath) {
  for (const EncoderInput& input : inputs) {
    arguments.push_back(input.path);
  }
  RunOptions options;
  // The output file receives the encoder's standard output and the error file its standard error.
  options.streams = {outputPath, errorPath};
  const RunOutcome run = RunProcess(encoderPath, arguments, options);
  PumpMessages();
  CheckEncoderRan(run, encoderPath, errorPath);
}

}  // namespace

// Clamps, then prints with up to 15 significant digits: 1.2 gives 0.9.
std::string Jbig2ThresholdText(double threshold) {
  return FormatGeneral(std::clamp(threshold, kLowestThreshold, kHighestThreshold), 15);
}

void EncodeJbig2(const std::string& encoderPath, const std::string& sourcePath,
                 const std::string& outputPath, double threshold, bool lossless) {
  WithEncoderInputs(encoderPath, {sourcePath}, outputPath,
                    [&](const std::vector<EncoderInput>& inputs, const std::string& errorPath) {
                      RunEncoder(encoderPath, EncoderArguments(threshold, lossless), inputs,
                                 outputPath, errorPath);
                      // The single input's size and dpi drive the pattern search.
                      PatchResolution(outputPath, inputs.front());
                    });
}

void EncodeJbig2Pages(const std::string& encoderPath, const std::vector<std::string>& sourcePaths,
                      const std::string& outputPath, double threshold, bool lossless) {
  WithEncoderInputs(encoderPath, sourcePaths, outputPath,
                    [&](const std::vector<EncoderInput>& inputs, const std::string& errorPath) {
                      RunEncoder(encoderPath, EncoderArguments(threshold, lossless), inputs,
                                 outputPath, errorPath);
                      // Page association i + 1 takes the dpi of source i, in the order given.
                      PatchPageResolutions(outputPath, inputs);
                    });
}

}  // namespace pagefold
