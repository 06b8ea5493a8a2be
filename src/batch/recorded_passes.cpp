/*
 * Gathers, from the pass logs of earlier runs, which PDFs were recorded as passed and when. Read
 * picks the log folder's pass-log files, and AddLog goes through each log's lines with a small
 * state tracker over consecutive lines. For each logged path, and for each path and size, it keeps
 * the latest modification time of any log that names it. Passed escapes the path it is asked about
 * the same way the logs do and compares that time with the PDF's own.
 */
#include "batch/recorded_passes.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <tuple>

#include "batch/log_files.h"
#include "batch/log_text.h"

namespace pagefold {
namespace {

constexpr std::string_view kConverted = "转换后:";
constexpr std::string_view kSize = " 大小:";
constexpr std::string_view kPassed = "处理结果:合格";
constexpr std::string_view kSkipped = "已完成,跳过:";

// Only " 大小:" followed by nothing but digits that fit is accepted: " 大小:1024" gives 1024, while "
// 大小:" or " 大小:1024 " gives nothing.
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

bool Earlier(const timespec& a, const timespec& b) {
  return std::tie(a.tv_sec, a.tv_nsec) < std::tie(b.tv_sec, b.tv_nsec);
}

// Keeps the later of the times `key` is recorded at.
template <typename Key>
void RecordAt(std::map<Key, timespec>& records, Key key, const timespec& written) {
  // emplace leaves an existing entry in place, so the later time is copied over by hand; a path
  // named in several logs keeps the newest log's time.
  const auto [at, added] = records.emplace(std::move(key), written);
  if (!added && Earlier(at->second, written)) {
    at->second = written;
  }
}

}  // namespace

RecordedPasses RecordedPasses::Read(const std::string& folder) {
  RecordedPasses passes;
  std::error_code error;
  // Iteration stops quietly at the first error, and the logs already read are kept.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    struct stat info {};
    if (IsPassLogName(entry->path().filename().string()) &&
        stat(entry->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      std::ifstream log(entry->path(), std::ios::binary);
      // A log that fails to open yields no lines and adds nothing.
      passes.AddLog(log, info.st_mtim);
    }
  }
  return passes;
}

void RecordedPasses::AddLog(std::istream& log, const timespec& written) {
  // The three lines of an entry that make a pass are taken only one right after another.
  std::string converted;
  std::optional<std::uintmax_t> size;
  enum class Seen { Nothing, Converted, Size } seen = Seen::Nothing;
  for (std::string line; std::getline(log, line);) {
    if (line.ends_with('\r')) {
      line.pop_back();
    }
    // A size line counts only straight after a converted line; the assignment inside the condition
    // also stores the parsed size.
    if (seen == Seen::Converted && (size = SizeIn(line))) {
      seen = Seen::Size;
      continue;
    }
    if (seen == Seen::Size && line == kPassed) {
      RecordAt(converted_, std::pair(converted, *size), written);
    }
    // Any other line resets the state but is then checked itself, so a converted line right after
    // another one starts a new entry.
    seen = Seen::Nothing;
    if (line.starts_with(kConverted)) {
      converted = line.substr(kConverted.size());
      seen = Seen::Converted;
    } else if (line.starts_with(kSkipped)) {
      RecordAt(skipped_, line.substr(kSkipped.size()), written);
    }
  }
}

bool RecordedPasses::Passed(const std::string& pdfPath, std::uintmax_t size,
                            const timespec& modified) const {
  // Logs hold escaped text, so the path is escaped before the lookup.
  const std::string logged = EscapedForLog(pdfPath);
  const auto skipped = skipped_.find(logged);
  const auto converted = converted_.find({logged, size});
  // A record counts when its log was written at or after the PDF's last change: a log at 100 s
  // accepts a PDF changed at 100 s but not one changed at 101 s.
  return (skipped != skipped_.end() && !Earlier(skipped->second, modified)) ||
         (converted != converted_.end() && !Earlier(converted->second, modified));
}

}  // namespace pagefold
