#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The rows of the sample corpus's manifest (MANIFEST.tsv, its columns described in the corpus's
// SOURCES.md), for tests that run over every sample of a format.
namespace pagefold::testing {

struct CorpusFile {
  std::string path;     // relative to the corpus folder
  std::string content;  // format found from the magic bytes
  std::string size;     // "WxH" as the reference decoder saw it, empty when it could not
  std::string frames;   // images in the file as the reference decoder counted them
  std::string intent;   // valid, edge, corrupt, unsupported
};

// GoogleTest shows a failing case by its path rather than by its bytes.
void PrintTo(const CorpusFile& file, std::ostream* out);

// Every row; none when the corpus is absent.
std::vector<CorpusFile> CorpusFiles();

// The rows whose content is one of `contents` or whose path ends in one of `extensions` (files
// with damaged signatures have content "unknown", so their extension decides).
std::vector<CorpusFile> CorpusFilesOf(std::initializer_list<std::string_view> contents,
                                      std::initializer_list<std::string_view> extensions);

}  // namespace pagefold::testing
