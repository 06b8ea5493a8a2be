/*
 * Implements the shared test helpers: a temporary folder that removes itself, fixture paths taken
 * from build-time definitions, whole-file reads and writes, and external programs run through
 * posix_spawnp with their combined output captured through a pipe. RunOrThrow and PdfImageRows
 * build on RunCommand. HaveProgram searches PATH, so a test can tell beforehand whether a program
 * it needs is there.
 */
#include "support/test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

// posix_spawnp is handed this process's environment, so the child sees the same PATH and
// variables.
extern char** environ;

namespace pagefold::testing {

ScopedTempDir::ScopedTempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // create_directory returns false when the name already exists, so a clash with another folder
  // draws a new random number; after 100 clashes in a row the constructor gives up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("pagefold-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

ScopedTempDir::~ScopedTempDir() {
  // The error_code overload keeps the destructor from throwing when the removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path CorpusDir() {
  // PAGEFOLD_CORPUS_DIR and PAGEFOLD_TEST_DATA_DIR must be defined as path strings when this file
  // is compiled.
  return PAGEFOLD_CORPUS_DIR;
}
std::filesystem::path TestDataDir() {
  return PAGEFOLD_TEST_DATA_DIR;
}

std::string CorpusPath(std::string_view relative) {
  return (CorpusDir() / relative).string();
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(path);
  std::size_t start = 0;
  // Each pass takes the text up to the next CR LF and resumes two bytes past it; "a\r\nb" gives
  // only "a" and leaves start at 3.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the loop, start sits just past the last CR LF, so any trailing text without one leaves
  // start short of the size; "a\r\nb" gives 3 against 4.
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return lines;
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error both go to the write end, which gives CommandResult one
  // interleaved output.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  // The child closes its copy of the read end, which it never uses.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  const int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end before reading, because read returns 0 only once every write
  // end is closed; otherwise the loop below would never end.
  close(pipeFds[1]);
  CommandResult result;
  char buffer[65536];
  ssize_t got = 0;
  // The pipe is drained before waitpid, so a child with more output than the pipe holds is not
  // left blocked on a full pipe while the parent waits for it.
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  // When the spawn failed, exitCode keeps its default of -1, so RunOrThrow still throws.
  if (status != 0) {
    result.output = "cannot start " + argv[0];
    return result;
  }
  int waitStatus = 0;
  waitpid(pid, &waitStatus, 0);
  // A child ended by a signal reports 128 plus the signal number, as shells do, e.g. 139 for
  // signal 11.
  result.exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  return result;
}

std::string RunOrThrow(const std::vector<std::string>& argv) {
  CommandResult result = RunCommand(argv);
  if (result.exitCode != 0) {
    throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exitCode) +
                             "): " + result.output);
  }
  return std::move(result.output);
}

std::vector<std::vector<std::string>> PdfImageRows(const std::string& pdf) {
  std::istringstream lines(RunOrThrow({"pdfimages", "-list", pdf}));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // Drops the two header lines of pdfimages -list; the loop condition does all the work.
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    // Every remaining line becomes a row, and a blank line gives an empty row.
    std::vector<std::string>& row = rows.emplace_back();
    for (std::string word; words >> word;) {
      row.push_back(word);
    }
  }
  return rows;
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) {
    return false;
  }
  std::string folders(path);
  std::size_t start = 0;
  // Using <= lets an empty element at the very end of PATH be reached; empty elements are skipped
  // rather than taken as the current folder.
  while (start <= folders.size()) {
    const std::size_t end = folders.find(':', start);
    const std::string folder =
        folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // X_OK asks whether this process may execute the file.
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace pagefold::testing
