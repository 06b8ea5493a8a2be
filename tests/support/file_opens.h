#pragma once

#include <string>

// Watching how often a file is opened, to show that a reader opens a file a fixed number of
// times rather than once per image in it.
namespace pagefold::testing {

// Counts the opens of one file from its construction on, through the kernel's inotify events.
// Opens that overlap in time may be counted once; opens made one after another are all counted.
class FileOpenCounter {
 public:
  // Throws std::runtime_error when the file cannot be watched.
  explicit FileOpenCounter(const std::string& path);
  ~FileOpenCounter();
  FileOpenCounter(const FileOpenCounter&) = delete;
  FileOpenCounter& operator=(const FileOpenCounter&) = delete;

  // The opens seen since construction. Throws std::runtime_error when the kernel dropped
  // events because too many were waiting.
  int Opens();

 private:
  int fd_;
  int opens_ = 0;
};

}  // namespace pagefold::testing
