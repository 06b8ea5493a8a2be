#include "batch/recorded_passes.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "batch/log_files.h"
#include "batch/log_text.h"

namespace pagefold {
namespace {

constexpr std::string_view kConverted = "转换后:";
constexpr std::string_view kSize = " 大小:";
constexpr std::string_view kPassed = "处理结果:合格";
constexpr std::string_view kSkipped = "已完成,跳过:";

std::optional<std::uintmax_t> SizeIn(std::string_view line) {
  if (!line.starts_with(kSize)) {
    return std::nullopt;
  }
  const std::string_view digits = line.substr(kSize.size());
  std::uintmax_t size = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return size;
}

}  // namespace

RecordedPasses RecordedPasses::Read(const std::string& folder) {
  RecordedPasses passes;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (IsPassLogName(entry->path().filename().string()) && entry->is_regular_file(error)) {
      std::ifstream log(entry->path(), std::ios::binary);
      passes.AddLog(log);
    }
  }
  return passes;
}

void RecordedPasses::AddLog(std::istream& log) {
  // The three lines of an entry that make a pass are taken only one right after another.
  std::string converted;
  std::optional<std::uintmax_t> size;
  enum class Seen { Nothing, Converted, Size } seen = Seen::Nothing;
  for (std::string line; std::getline(log, line);) {
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    if (seen == Seen::Converted && (size = SizeIn(line))) {
      seen = Seen::Size;
      continue;
    }
    if (seen == Seen::Size && line == kPassed) {
      converted_.emplace(converted, *size);
    }
    seen = Seen::Nothing;
    if (line.starts_with(kConverted)) {
      converted = line.substr(kConverted.size());
      seen = Seen::Converted;
    } else if (line.starts_with(kSkipped)) {
      skipped_.insert(line.substr(kSkipped.size()));
    }
  }
}

bool RecordedPasses::Passed(const std::string& pdfPath, std::uintmax_t size) const {
  const std::string logged = EscapedForLog(pdfPath);
  return skipped_.contains(logged) || converted_.contains({logged, size});
}

}  // namespace pagefold
