/*
 * Turns command-line arguments into conversion options and a run selection. Two tables map flag
 * names to ConversionOptions members through pointers-to-member, so one loop can set a switch or a
 * range-checked number. The flags that only batch runs take are handled inline when
 * acceptBatchFlags is set. An argument not starting with "--" is kept as positional. The first
 * unknown flag or bad value ends parsing, with a message in error.
 */
#include "cli/conversion_flags.h"

#include <charconv>
#include <filesystem>
#include <functional>

#include "util/path_text.h"

namespace pagefold::cli {
namespace {

// minimum and maximum are inclusive; field points at the int member the value is written to.
struct NumberFlag {
  const char* name;
  int minimum;
  int maximum;
  int ConversionOptions::*field;
};

struct SwitchFlag {
  const char* name;
  bool value;
  bool ConversionOptions::*field;
};

constexpr NumberFlag kNumberFlags[] = {
    {"--colour-factor", 0, 1000, &ConversionOptions::ColourFactor},
    {"--grey-factor", 0, 1000, &ConversionOptions::GreyFactor},
    {"--bw-factor", 0, 1000, &ConversionOptions::BwFactor},
    {"--jpeg-quality", 0, 100, &ConversionOptions::JpegQuality},
    {"--ocr-language", 0, 6, &ConversionOptions::OcrLanguage},
};

// Paired flags write opposite values to one member, so when both are given the later one wins.
constexpr SwitchFlag kSwitchFlags[] = {
    {"--bw-jbig2", true, &ConversionOptions::BwAsJbig2},
    {"--no-bw-jbig2", false, &ConversionOptions::BwAsJbig2},
    {"--jbig2-lossless", true, &ConversionOptions::Jbig2Lossless},
    {"--bw-as-colour", true, &ConversionOptions::BwAsColour},
    {"--colour-jpeg2000", true, &ConversionOptions::ColourAsJpeg2000},
    {"--no-colour-jpeg2000", false, &ConversionOptions::ColourAsJpeg2000},
    {"--mrc", true, &ConversionOptions::Mrc},
    {"--two-layer", true, &ConversionOptions::TwoLayerPdf},
    {"--red-text", true, &ConversionOptions::RedText},
};

// Accepts zero and negative numbers too; the flag's range is checked by the caller. Empty text
// fails.
bool ParseNumber(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [rest, status] = std::from_chars(text.data(), end, value);
  return status == std::errc() && rest == end && !text.empty();
}

}  // namespace

const char* const kConversionFlagsUsage =
    "  --colour-factor N (0..1000, default 15)   --grey-factor N (0..1000, default 3)\n"
    "  --bw-factor N (0..1000, default 1)        --jpeg-quality N (0..100, default 75)\n"
    "  --bw-jbig2 | --no-bw-jbig2                --bw-as-colour\n"
    "  --jbig2-lossless (black-and-white pages exact)\n"
    "  --colour-jpeg2000 | --no-colour-jpeg2000  --mrc (grey and colour pages in layers)\n"
    "  --two-layer  --red-text\n"
    "  --ocr-language N (0 简体中文, 1 繁体中文, 2 英文, 3 朝鲜文, 4 日文, 5 俄文, 6 法文)\n";

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // On failure the path is returned unchanged. lexically_normal drops "." and folds ".." without
  // touching the disk: "/a/./b/../c" becomes "/a/c".
  return error ? path : absolute.lexically_normal().string();
}

std::optional<ParsedArguments> ParseConversionFlags(const std::vector<std::string>& arguments,
                                                    bool acceptBatchFlags, std::string& error) {
  ParsedArguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // rfind at position 0 is a prefix test; "-x" or "-" is kept as positional.
    if (argument.rfind("--", 0) != 0) {
      parsed.positional.push_back(argument);
      continue;
    }
    // The loops do not break, so known records a match in any table.
    bool known = false;
    for (const SwitchFlag& flag : kSwitchFlags) {
      if (argument == flag.name) {
        parsed.options.*flag.field = flag.value;
        known = true;
      }
    }
    for (const NumberFlag& flag : kNumberFlags) {
      if (argument != flag.name) {
        continue;
      }
      int value = 0;
      if (i + 1 >= arguments.size() || !ParseNumber(arguments[i + 1], value) ||
          value < flag.minimum || value > flag.maximum) {
        error = "参数错误," + argument + "应为" + std::to_string(flag.minimum) + "到" +
                std::to_string(flag.maximum) + "的整数";
        return std::nullopt;
      }
      parsed.options.*flag.field = value;
      // Skips the value just consumed.
      ++i;
      known = true;
    }
    if (acceptBatchFlags && argument == "--patterns") {
      if (i + 1 >= arguments.size()) {
        error = "参数错误,--patterns应为图像类型,例如\"*.jpg,*.tif\"";
        return std::nullopt;
      }
      // The next argument is taken as is, even one starting with "--".
      parsed.options.FilePatterns = arguments[++i];
      known = true;
    }
    if (acceptBatchFlags && argument == "--resume") {
      parsed.selection.resume = true;
      known = true;
    }
    if (acceptBatchFlags && argument == "--shard") {
      // A missing value becomes empty text, which ParseShard rejects, so the message then ends
      // with nothing.
      const std::string value = i + 1 < arguments.size() ? arguments[++i] : "";
      parsed.selection.shard = ParseShard(value);
      if (!parsed.selection.shard) {
        error = "分片参数错误,应为K/N(1≤K≤N):" + value;
        return std::nullopt;
      }
      known = true;
    }
    if (acceptBatchFlags && argument == "--log-dir") {
      // A name that Trim leaves empty is rejected like a missing one.
      if (i + 1 >= arguments.size() || Trim(arguments[i + 1]).empty()) {
        error = "日志目录为空!";
        return std::nullopt;
      }
      parsed.logFolder = arguments[++i];
      known = true;
    }
    if (acceptBatchFlags && argument == "--jobs") {
      int jobs = 0;
      if (i + 1 >= arguments.size() || !ParseNumber(arguments[i + 1], jobs) || jobs < 1) {
        error = "参数错误,--jobs应为不小于1的整数";
        return std::nullopt;
      }
      parsed.jobs = jobs;
      ++i;
      known = true;
    }
    // Without acceptBatchFlags, --jobs, --shard and the other batch flags land here as unknown.
    if (!known) {
      error = "未知参数:" + argument;
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace pagefold::cli
