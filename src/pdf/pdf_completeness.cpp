/*
 * Decides whether a PDF was written to its end by reading three pieces of it: the first five
 * bytes, the last 1024 bytes, and the span from the startxref offset up to the startxref keyword.
 * Syntax is a cursor over one such piece. The check functions call its Take, Number, TakeKeyword
 * and ReadDictionary in sequence. Each call advances the shared position when it succeeds, and
 * only TakeKeyword and SkipWordOrReference move it back. A table section is checked entry by entry
 * against the file size; a stream section is checked by its dictionary and its stated length.
 */
#include "pdf/pdf_completeness.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace pagefold {
namespace {

// Readers look for the end-of-file marker within this many bytes of the end (ISO 32000-1,
// 7.5.5, and its implementation notes).
constexpr std::size_t kTailBytes = 1024;
// Deeper nesting than any trailer has is taken as damage rather than followed.
constexpr int kMaxNesting = 32;

// The six PDF white-space bytes, NUL included.
bool IsBlank(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Any byte that is neither blank nor a delimiter belongs to a word, so "12 0 R" splits into three
// words and "5/Root" stops at the slash.
bool IsRegular(char c) {
  return !IsBlank(c) && std::string_view("()<>[]{}/%").find(c) == std::string_view::npos;
}

// Only unsigned decimal digits filling the whole word count: "12" gives 12, while "", "-1", "+1",
// "1.5", "12a" and values beyond 64 bits give nullopt.
std::optional<std::uint64_t> WholeNumber(std::string_view word) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

// A dictionary's entries by key (without the "/"), each with the text of its value.
using Dictionary = std::map<std::string, std::string_view, std::less<>>;

// Steps through PDF syntax (7.2, 7.3) in a piece of the file: enough to pass over any value and
// to pick out the entries of a dictionary.
class Syntax {
 public:
  // Holds only a view, so the text must outlive the Syntax.
  explicit Syntax(std::string_view text) : text_(text) {}

  bool AtEnd() const { return position_ >= text_.size(); }
  // A backslash as the last byte makes SkipLiteralString step past the end; the min keeps Rest
  // empty then.
  std::string_view Rest() const { return text_.substr(std::min(position_, text_.size())); }

  void SkipBlanks() {
    while (!AtEnd()) {
      // A comment runs up to its line end, and the line-end byte is then skipped as a blank.
      if (text_[position_] == '%') {
        while (!AtEnd() && text_[position_] != '\n' && text_[position_] != '\r') {
          ++position_;
        }
      } else if (IsBlank(text_[position_])) {
        ++position_;
      } else {
        return;
      }
    }
  }

  bool Take(std::string_view literal) {
    if (!Rest().starts_with(literal)) {
      return false;
    }
    position_ += literal.size();
    return true;
  }

  // CR LF, LF or CR, after any spaces.
  bool TakeEndOfLine() {
    // Skips spaces only, not tabs.
    while (Take(" ")) {
    }
    // "\r\n" is tried before "\r" so that CR LF is taken as one line end.
    return Take("\r\n") || Take("\n") || Take("\r");
  }

  // Fails without moving when fewer bytes remain.
  bool TakeBytes(std::uint64_t count) {
    if (count > Rest().size()) {
      return false;
    }
    position_ += count;
    return true;
  }

  // Empty when the position is at a delimiter or at the end; callers treat an empty word as no
  // match.
  std::string_view Word() {
    const std::size_t start = position_;
    while (!AtEnd() && IsRegular(text_[position_])) {
      ++position_;
    }
    return text_.substr(start, position_ - start);
  }

  // A whole word after any blanks: "R" is not the start of "Root".
  bool TakeKeyword(std::string_view keyword) {
    SkipBlanks();
    const std::size_t start = position_;
    if (Word() == keyword) {
      return true;
    }
    // Only the word is given back; the blanks before it stay consumed.
    position_ = start;
    return false;
  }

  // On failure the blanks and any non-numeric word have already been consumed.
  std::optional<std::uint64_t> Number() {
    SkipBlanks();
    return WholeNumber(Word());
  }

  // Maps each key to the raw text of its value: "<< /Size 5 /Root 1 0 R >>" gives Size "5" and
  // Root "1 0 R". A repeated key keeps its last value.
  std::optional<Dictionary> ReadDictionary(int depth = 0) {
    SkipBlanks();
    if (!Take("<<")) {
      return std::nullopt;
    }
    Dictionary entries;
    for (;;) {
      SkipBlanks();
      if (Take(">>")) {
        return entries;
      }
      if (!Take("/")) {
        return std::nullopt;
      }
      const std::string_view key = Word();
      SkipBlanks();
      const std::size_t start = position_;
      if (!SkipValue(depth + 1)) {
        return std::nullopt;
      }
      entries.insert_or_assign(std::string(key), text_.substr(start, position_ - start));
    }
  }

  bool SkipValue(int depth) {
    SkipBlanks();
    // The depth cap bounds the recursion through nested arrays and dictionaries.
    if (depth > kMaxNesting || AtEnd()) {
      return false;
    }
    // "<<" is tested before the switch because a hex string also starts with '<'.
    if (Rest().starts_with("<<")) {
      return ReadDictionary(depth).has_value();
    }
    switch (text_[position_]) {
      case '<':
        return SkipHexString();
      case '(':
        return SkipLiteralString();
      case '[':
        ++position_;
        for (;;) {
          SkipBlanks();
          if (Take("]")) {
            return true;
          }
          if (!SkipValue(depth + 1)) {
            return false;
          }
        }
      case '/':
        ++position_;
        Word();
        return true;
      default:
        return SkipWordOrReference();
    }
  }

 private:
  // Blanks may stand between the digits; any other non-hex byte, or a missing ">", fails.
  bool SkipHexString() {
    ++position_;
    while (!AtEnd() && text_[position_] != '>') {
      const char c = text_[position_++];
      if (!IsBlank(c) && !std::isxdigit(static_cast<unsigned char>(c))) {
        return false;
      }
    }
    return Take(">");
  }

  // Counts nesting so that "(a(b)c)" closes only at its last ")"; a backslash skips the next byte,
  // so "\)" does not close.
  bool SkipLiteralString() {
    ++position_;
    int open = 1;
    while (!AtEnd()) {
      const char c = text_[position_++];
      if (c == '\\') {
        ++position_;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        return true;
      }
    }
    return false;
  }

  // A number, keyword or "object generation R" reference.
  bool SkipWordOrReference() {
    const std::string_view word = Word();
    if (word.empty()) {
      return false;
    }
    // A number followed by a second number and "R" is taken as one reference; otherwise the
    // position goes back, so "5 /Root" leaves only "5" consumed.
    if (WholeNumber(word)) {
      const std::size_t afterNumber = position_;
      if (!Number() || !TakeKeyword("R")) {
        position_ = afterNumber;
      }
    }
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// Exactly two whole numbers and "R", with nothing but blanks or comments after them.
bool IsReference(std::string_view value) {
  Syntax syntax(value);
  if (!syntax.Number() || !syntax.Number()) {
    return false;
  }
  if (!syntax.TakeKeyword("R")) {
    return false;
  }
  syntax.SkipBlanks();
  return syntax.AtEnd();
}

// Every trailer names the document catalog and the number of objects (Table 15).
bool NamesTheDocument(const Dictionary& trailer, std::uint64_t objectsListed) {
  const auto root = trailer.find("Root");
  const auto size = trailer.find("Size");
  if (root == trailer.end() || size == trailer.end() || !IsReference(root->second)) {
    return false;
  }
  const std::optional<std::uint64_t> objects = WholeNumber(size->second);
  // Size must be above 0 and cover every object number the table lists: subsections "0 6" and "10
  // 2" list up to 12, so Size 11 fails.
  return objects && *objects > 0 && *objects >= objectsListed;
}

// "xref", subsections of 20-byte entries (7.5.4), then "trailer" and its dictionary (7.5.5).
bool IsTableWithTrailer(Syntax& syntax, std::uint64_t fileSize) {
  // The offset must point at "xref" itself, followed by a line end.
  if (!syntax.Take("xref") || !syntax.TakeEndOfLine()) {
    return false;
  }
  std::uint64_t objectsListed = 0;
  for (;;) {
    if (syntax.TakeKeyword("trailer")) {
      break;
    }
    const std::optional<std::uint64_t> first = syntax.Number();
    const std::optional<std::uint64_t> count = syntax.Number();
    // Capping count at the remaining bytes divided by 20, and first at 32 bits, keeps first +
    // count from overflowing and keeps every entry in range.
    if (!first || !count || !syntax.TakeEndOfLine() || *count > syntax.Rest().size() / 20 ||
        *first > std::numeric_limits<std::uint32_t>::max()) {
      return false;
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
      // Entry layout: a 10-digit offset, a space, a 5-digit generation, a space, 'n' or 'f', and a
      // two-byte ending, as in "0000000017 00000 n\r\n".
      const std::string_view entry = syntax.Rest().substr(0, 20);
      const std::optional<std::uint64_t> offset = WholeNumber(entry.substr(0, 10));
      const std::string_view ending = entry.substr(18, 2);
      if (!offset || entry[10] != ' ' || !WholeNumber(entry.substr(11, 5)) || entry[16] != ' ' ||
          (entry[17] != 'n' && entry[17] != 'f') ||
          (ending != " \r" && ending != " \n" && ending != "\r\n") ||
          (entry[17] == 'n' && *offset >= fileSize)) {
        return false;
      }
      syntax.TakeBytes(20);
    }
    objectsListed = std::max(objectsListed, *first + *count);
  }
  const std::optional<Dictionary> trailer = syntax.ReadDictionary();
  return trailer && NamesTheDocument(*trailer, objectsListed);
}

// "n g obj", a dictionary of /Type /XRef carrying the trailer's entries, and its stream of
// /Length bytes up to "endobj" (7.5.8, 7.3.8).
bool IsCrossReferenceStream(Syntax& syntax) {
  // Called with 0 listed objects, NamesTheDocument checks only that Size is above 0 and that Root
  // is a reference.
  if (!syntax.Number() || !syntax.Number()) {
    return false;
  }
  if (!syntax.TakeKeyword("obj")) {
    return false;
  }
  const std::optional<Dictionary> dictionary = syntax.ReadDictionary();
  if (!dictionary) {
    return false;
  }
  const auto type = dictionary->find("Type");
  const auto length = dictionary->find("Length");
  if (type == dictionary->end() || type->second != "/XRef" || !dictionary->contains("W") ||
      length == dictionary->end() || !NamesTheDocument(*dictionary, 0)) {
    return false;
  }
  const std::optional<std::uint64_t> bytes = WholeNumber(length->second);
  // Length must be a direct number, so "12 0 R" fails. "stream" must be followed by CR LF or LF,
  // not CR alone, then exactly Length bytes.
  if (!bytes || !syntax.TakeKeyword("stream") || !(syntax.Take("\r\n") || syntax.Take("\n")) ||
      !syntax.TakeBytes(*bytes)) {
    return false;
  }
  return syntax.TakeKeyword("endstream") && syntax.TakeKeyword("endobj");
}

// A short read leaves the stream failed, so later reads on it also fail; every caller stops at the
// first nullopt.
std::optional<std::string> ReadRange(std::ifstream& file, std::uint64_t offset,
                                     std::uint64_t length) {
  std::string bytes(length, '\0');
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(bytes.data(), static_cast<std::streamsize>(length));
  if (!file) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

bool PdfIsComplete(const std::string& path) {
  // Opening at the end lets tellg give the file size.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    return false;
  }
  const std::streamoff end = file.tellg();
  if (end <= 0) {
    return false;
  }
  const auto fileSize = static_cast<std::uint64_t>(end);
  // For a 300-byte file the whole file is the tail: tailStart is 0.
  const std::uint64_t tailStart = fileSize - std::min<std::uint64_t>(fileSize, kTailBytes);
  const std::optional<std::string> header =
      ReadRange(file, 0, std::min<std::uint64_t>(fileSize, 5));
  const std::optional<std::string> tailBytes = ReadRange(file, tailStart, fileSize - tailStart);
  // A file shorter than five bytes reads a shorter header, which cannot match.
  if (!header || *header != "%PDF-" || !tailBytes) {
    return false;
  }
  // "startxref", the offset of the last cross-reference section, and "%%EOF" on the last line.
  std::string_view tail = *tailBytes;
  // Blanks after "%%EOF" are allowed.
  while (!tail.empty() && IsBlank(tail.back())) {
    tail.remove_suffix(1);
  }
  // The last "startxref" in the tail is the one used.
  const std::size_t keyword = tail.rfind("startxref");
  if (!tail.ends_with("%%EOF") || keyword == std::string_view::npos) {
    return false;
  }
  // Only the text between "startxref" and "%%EOF" is parsed, and it must hold nothing but the
  // offset, as in "startxref\n116\n%%EOF".
  Syntax ending(tail.substr(keyword, tail.size() - keyword - 5));
  ending.TakeKeyword("startxref");
  const std::optional<std::uint64_t> offset = ending.Number();
  ending.SkipBlanks();
  const std::uint64_t keywordInFile = tailStart + keyword;
  // The section must start before the startxref keyword, which lies at tailStart + keyword in the
  // file.
  if (!offset || !ending.AtEnd() || *offset >= keywordInFile) {
    return false;
  }
  const std::optional<std::string> section = ReadRange(file, *offset, keywordInFile - *offset);
  if (!section) {
    return false;
  }
  // The offset leads straight to the section, with nothing before it.
  Syntax syntax(*section);
  if (syntax.Rest().starts_with("xref")) {
    return IsTableWithTrailer(syntax, fileSize);
  }
  // The section is non-empty here because the offset lies before the keyword; a stream object must
  // start with its object number.
  return std::isdigit(static_cast<unsigned char>(section->front())) &&
         IsCrossReferenceStream(syntax);
}

}  // namespace pagefold
