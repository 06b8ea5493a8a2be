// Standalone JBIG2 files (ITU-T T.88 annex D) become JBIG2Decode streams (ISO 32000-1 7.4.7).
// PDF wants the embedded organisation: segment headers each followed by their data, without the
// file header and without end-of-page and end-of-file segments. Segments of page association 0
// (shared symbol dictionaries, tables) go into the JBIG2Globals stream; one page's own segments
// form the image stream, as page 1 whichever page of the file it was. Nothing is decoded.
#include "jbig2_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "checked_math.h"
#include "encoded_image.h"
#include "image_file.h"
#include "pdf_error.h"

namespace pagefold::pdflib {
namespace {

constexpr std::string_view kFileId("\x97\x4A\x42\x32\x0D\x0A\x1A\x0A", 8);

// Segment types of T.88 table 2 that this code treats specially.
constexpr int kPageInformation = 48;
constexpr int kEndOfPage = 49;
constexpr int kEndOfStripe = 50;
constexpr int kEndOfFile = 51;
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;

bool IsKnownSegmentType(int type) {
  switch (type) {
    case 0:
    case 4:
    case 6:
    case 7:
    case 16:
    case 20:
    case 22:
    case 23:
    case 36:
    case 38:
    case 39:
    case 40:
    case 42:
    case 43:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 62:
      return true;
    default:
      return false;
  }
}

using Segment = Jbig2File::Segment;

// Segment header, T.88 7.2.
Segment ReadSegmentHeader(ByteReader& reader, std::string_view file) {
  const std::size_t start = reader.Position();
  Segment segment;
  segment.number = reader.U32();
  const std::uint8_t flags = reader.U8();
  segment.type = flags & 0x3F;
  if (!IsKnownSegmentType(segment.type)) {
    reader.Fail("has a segment of unknown type " + std::to_string(segment.type));
  }
  const bool longPageAssociation = (flags & 0x40) != 0;
  const std::uint8_t countByte = reader.U8();
  std::uint64_t referredCount = countByte >> 5;
  if (referredCount == 7) {
    reader.Seek(reader.Position() - 1);
    referredCount = reader.U32() & 0x1FFFFFFF;
    reader.Skip((referredCount + 1 + 7) / 8);  // retention flags, one bit per segment and self
  } else if (referredCount > 4) {
    reader.Fail("has a damaged segment header");
  }
  const std::uint64_t numberSize = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
  reader.Skip(CheckedMultiply(referredCount, numberSize, "a JBIG2 segment header"));
  segment.page = longPageAssociation ? reader.U32() : reader.U8();
  segment.dataLength = reader.U32();
  if (segment.dataLength == kUnknownLength) {
    reader.Fail("has a segment of unknown length, which cannot be embedded");
  }
  segment.header = file.substr(start, reader.Position() - start);
  return segment;
}

std::vector<Segment> ReadSegments(std::string_view file, const std::string& path) {
  ByteReader reader(file, "the JBIG2 file", path);
  if (reader.Remaining() < kFileId.size() || reader.Bytes(kFileId.size()) != kFileId) {
    reader.Fail("is not a JBIG2 file");
  }
  const std::uint8_t flags = reader.U8();
  const bool sequential = (flags & 0x01) != 0;
  if ((flags & 0x02) == 0) {
    reader.U32();  // number of pages
  }
  std::vector<Segment> segments;
  if (sequential) {
    while (!reader.AtEnd()) {
      Segment segment = ReadSegmentHeader(reader, file);
      segment.data = reader.Bytes(segment.dataLength);
      segments.push_back(segment);
      if (segment.type == kEndOfFile) {
        break;
      }
    }
    return segments;
  }
  // Random-access organisation (D.2): all headers up to the end-of-file segment, then all data
  // in the same order.
  while (segments.empty() || segments.back().type != kEndOfFile) {
    segments.push_back(ReadSegmentHeader(reader, file));
  }
  for (Segment& segment : segments) {
    segment.data = reader.Bytes(segment.dataLength);
  }
  return segments;
}

struct PageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Page information segment data, T.88 7.4.8: width, height, resolutions, flags, striping.
PageSize ReadPageInformation(const Segment& segment, const std::string& path) {
  ByteReader reader(segment.data, "the JBIG2 file", path);
  if (segment.data.size() != 19) {
    reader.Fail("has a damaged page information segment");
  }
  const std::uint32_t width = reader.U32();
  const std::uint32_t height = reader.U32();
  return {width, height};
}

// The row after the last one that an end-of-stripe segment (7.4.10) of the page closes.
std::uint32_t StripedHeight(const std::vector<Segment>& pageSegments, const std::string& path) {
  std::uint64_t height = 0;
  for (const Segment& segment : pageSegments) {
    if (segment.type == kEndOfStripe) {
      ByteReader reader(segment.data, "the JBIG2 file", path);
      height = std::max<std::uint64_t>(height, std::uint64_t{reader.U32()} + 1);
    }
  }
  if (height == 0 || height > kMaxImageSide) {
    throw PdfError("the JBIG2 file '" + path + "' has a striped page of unknown height");
  }
  return static_cast<std::uint32_t>(height);
}

// The image stream holds a single page, which readers take as page 1: the segment's page
// association (the field before the 4-byte data length, 7.2.6) is written as 1.
void AppendAsPageOne(std::string& out, const Segment& segment) {
  std::string header(segment.header);
  const std::size_t fieldSize = (static_cast<std::uint8_t>(header[4]) & 0x40) != 0 ? 4 : 1;
  const std::size_t field = header.size() - 4 - fieldSize;
  header.replace(field, fieldSize, std::string(fieldSize - 1, '\0') + '\x01');
  out.append(header);
  out.append(segment.data);
}

void Append(std::string& out, const Segment& segment) {
  out.append(segment.header);
  out.append(segment.data);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

Jbig2File::Jbig2File(const std::string& path) : path_(path), file_(OpenImageFile(path)) {
  if (fstat(fileno(file_.get()), &identity_) != 0) {
    throw PdfError("cannot read the image file '" + path +
                   "': " + std::system_category().message(errno));
  }
  bytes_ = ReadWholeFile(file_.get(), path, kMaxDecodedBytes);
  for (const Segment& segment : ReadSegments(bytes_, path)) {
    if (segment.type == kPageInformation && !pageInformation_.contains(segment.page)) {
      pageInformation_.emplace(segment.page, segment);
      firstPage_ = firstPage_.value_or(segment.page);
    }
    if (segment.type == kEndOfPage || segment.type == kEndOfFile) {
      continue;
    }
    if (segment.page == 0) {
      Append(globals_, segment);
    } else {
      pages_[segment.page].push_back(segment);
    }
  }
}

bool Jbig2File::IsCurrent() const {
  struct stat named {};
  struct stat held {};
  return stat(path_.c_str(), &named) == 0 && fstat(fileno(file_.get()), &held) == 0 &&
         SameFile(named, identity_) && SameFile(held, identity_);
}

EncodedImage Jbig2File::LoadPage(std::optional<std::uint32_t> wanted) const {
  const std::optional<std::uint32_t> page =
      wanted ? (pageInformation_.contains(*wanted) ? wanted : std::nullopt) : firstPage_;
  if (wanted && !page) {
    throw PdfError("the JBIG2 file '" + path_ + "' has no page " + std::to_string(*wanted));
  }
  if (!page || *page == 0) {
    throw PdfError("the JBIG2 file '" + path_ + "' has no page");
  }
  const std::vector<Segment>& segments = pages_.at(*page);
  PageSize size = ReadPageInformation(pageInformation_.at(*page), path_);
  if (size.height == 0xFFFFFFFF) {
    size.height = StripedHeight(segments, path_);
  }
  if (size.width == 0 || size.height == 0 || size.width > kMaxImageSide ||
      size.height > kMaxImageSide) {
    throw PdfError("the JBIG2 file '" + path_ + "' has an unusable page size");
  }
  EncodedImage image;
  image.width = size.width;
  image.height = size.height;
  image.jbig2Globals = globals_;
  ImageStream stream;
  stream.rows = size.height;
  stream.entries = "/ColorSpace/DeviceGray/BitsPerComponent 1/Filter/JBIG2Decode";
  for (const Segment& segment : segments) {
    AppendAsPageOne(stream.data, segment);
  }
  image.streams.push_back(std::move(stream));
  return image;
}

EncodedImage LoadJbig2Image(const std::string& path, std::optional<std::uint32_t> page,
                            std::optional<Jbig2File>& last) {
  if (!page) {
    return Jbig2File(path).LoadPage(page);
  }
  if (!last || last->Path() != path || !last->IsCurrent()) {
    last.reset();
    last.emplace(path);
  }
  return last->LoadPage(page);
}

}  // namespace pagefold::pdflib
