/*
 * Reads the sample corpus's tab-separated manifest into CorpusFile rows and filters them by
 * format. The header line is skipped, each later line is split on tabs, and rows with fewer than
 * twelve fields are dropped; five of the fields are kept as text. A manifest that cannot be opened
 * leaves the stream failed, so the result is empty.
 */
#include "support/corpus_manifest.h"

#include <algorithm>
#include <fstream>

#include "support/test_support.h"

namespace pagefold::testing {
namespace {

// The columns of the manifest that the tests use.
constexpr std::size_t kPathColumn = 0;
constexpr std::size_t kContentColumn = 2;
constexpr std::size_t kSizeColumn = 4;
constexpr std::size_t kFramesColumn = 6;
constexpr std::size_t kIntentColumn = 11;

// Keeps empty fields: "a\t\tb" gives "a", "", "b", and an empty line gives one empty field.
std::vector<std::string> TabSeparated(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

void PrintTo(const CorpusFile& file, std::ostream* out) {
  *out << file.path;
}

std::vector<CorpusFile> CorpusFiles() {
  std::vector<CorpusFile> files;
  std::ifstream manifest(CorpusDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    const std::vector<std::string> columns = TabSeparated(line);
    // Column 11 must exist, so blank or short lines are dropped without a message.
    if (columns.size() > kIntentColumn) {
      files.push_back({columns[kPathColumn], columns[kContentColumn], columns[kSizeColumn],
                       columns[kFramesColumn], columns[kIntentColumn]});
    }
  }
  return files;
}

std::vector<CorpusFile> CorpusFilesOf(std::initializer_list<std::string_view> contents,
                                      std::initializer_list<std::string_view> extensions) {
  std::vector<CorpusFile> files = CorpusFiles();
  // A row stays when its content matches one of the contents exactly or its path ends with any of
  // the extensions, compared case-sensitively.
  std::erase_if(files, [&](const CorpusFile& file) {
    const bool wanted = std::ranges::find(contents, file.content) != contents.end() ||
                        std::ranges::any_of(extensions, [&](std::string_view extension) {
                          return file.path.ends_with(extension);
                        });
    return !wanted;
  });
  return files;
}

}  // namespace pagefold::testing
