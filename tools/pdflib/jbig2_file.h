#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoded_image.h"
#include "util/unique_handles.h"

namespace pagefold::pdflib {

// A standalone JBIG2 file read once and split into its segments by page, so that loading its
// pages one after another reads and parses the file once rather than once per page.
class Jbig2File {
 public:
  // Reads the file; throws PdfError naming the file when it is unreadable or damaged.
  explicit Jbig2File(const std::string& path);
  // The segments point into the bytes held here.
  Jbig2File(const Jbig2File&) = delete;
  Jbig2File& operator=(const Jbig2File&) = delete;

  const std::string& Path() const { return path_; }

  // True while the path still names the file read, unchanged. The file is kept open, so that no
  // file made in its place can come by its identity.
  bool IsCurrent() const;

  // `page`: the page association of the page wanted; without it, the file's first page.
  EncodedImage LoadPage(std::optional<std::uint32_t> page) const;

  struct Segment {
    std::uint32_t number = 0;
    int type = 0;
    std::uint32_t page = 0;
    std::string_view header;  // the header bytes as they stand in the file
    std::uint32_t dataLength = 0;
    std::string_view data;
  };

 private:
  std::string path_;
  UniqueFile file_;
  struct stat identity_ {};
  std::string bytes_;
  std::string globals_;  // the segments of page association 0, as the JBIG2Globals stream
  std::optional<std::uint32_t> firstPage_;  // of the first page information segment
  // Each page's segments in file order, end-of-page and end-of-file segments left out.
  std::map<std::uint32_t, std::vector<Segment>> pages_;
  // The first page information segment of each page.
  std::map<std::uint32_t, Segment> pageInformation_;
};

// Page `page` of the JBIG2 file at `path` (see Jbig2File::LoadPage). Pages asked for by number
// come from `last`, the file read for an earlier page, while the path still names it unchanged;
// otherwise the file is read into `last`. A file rewritten in place to the same size within the
// resolution of the file system's times is taken as unchanged; the encoder writes a new file.
EncodedImage LoadJbig2Image(const std::string& path, std::optional<std::uint32_t> page,
                            std::optional<Jbig2File>& last);

}  // namespace pagefold::pdflib
