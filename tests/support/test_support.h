#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Shared helpers for the test programs: temporary folders, fixture paths and running the
// external readers (qpdf, poppler, MuPDF, ...) that check what we write.
namespace pagefold::testing {

// A fresh folder below the system's temporary folder, removed with its contents at the end.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Path of a file inside the folder, as a string with "/" separators.
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// tests/corpus: public sample images kept in the repository (see its SOURCES.md).
std::filesystem::path CorpusDir();
std::filesystem::path TestDataDir();

// A file of the corpus, `relative` to its folder.
std::string CorpusPath(std::string_view relative);

// The names in a folder, to show that a writer left nothing else behind.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

void WriteFileBytes(const std::string& path, std::string_view bytes);
std::string ReadFileBytes(const std::string& path);
// The lines of a text file written with CR LF line ends, as the logs are; a test fails when the
// file does not end with one.
std::vector<std::string> FileLines(const std::string& path);

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a program with an argument vector (no shell) and collects what it prints.
CommandResult RunCommand(const std::vector<std::string>& argv);

// Runs a program that must succeed and returns what it printed; throws with that output when
// the program cannot start or exits with a status other than 0.
std::string RunOrThrow(const std::vector<std::string>& argv);

// The words of each row that `pdfimages -list` gives for `pdf` below its two header lines (page
// num type width height color comp bpc enc interp object ...); throws when pdfimages fails.
std::vector<std::vector<std::string>> PdfImageRows(const std::string& pdf);

// True when the program can be found on PATH.
bool HaveProgram(const std::string& name);

}  // namespace pagefold::testing
