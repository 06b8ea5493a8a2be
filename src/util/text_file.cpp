/*
 * Reads small text files by first detecting a byte-order mark from their first three bytes, then
 * rereading the whole file, stripping that mark and converting the rest to UTF-8 or UTF-16.
 * Detection raises for a missing or unopenable file; the later full read does not, and yields an
 * empty text when the file no longer matches what was detected.
 */
#include "util/text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "util/error.h"
#include "util/files.h"
#include "util/utf.h"

namespace pagefold {
namespace {

struct MarkedText {
  TextEncoding encoding;
  std::string body;  // the bytes after the mark
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return {};  // vanished since the detection
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TextEncoding EncodingOfPrefix(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return TextEncoding::Utf8;
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    return TextEncoding::Utf16Le;
  }
  return TextEncoding::Unmarked;
}

MarkedText ReadMarkedText(std::string_view path) {
  const TextEncoding encoding = DetectTextEncoding(path);
  std::string bytes = ReadWholeFile(std::string(path));
  // The file may have changed since the detection; only strip a mark that is still there.
  const std::size_t markLength = encoding == TextEncoding::Utf8      ? 3
                                 : encoding == TextEncoding::Utf16Le ? 2
                                                                     : 0;
  // Bytes that no longer start as detected are dropped; an unmarked file that is still unmarked is
  // kept whole.
  if (EncodingOfPrefix(bytes) != encoding) {
    bytes.clear();
  } else {
    bytes.erase(0, markLength);
  }
  return {encoding, std::move(bytes)};
}

std::u16string Utf16LeUnits(std::string_view bytes) {
  // Pairs of bytes, low byte first: 41 00 becomes U+0041; an odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return units;
}

}  // namespace

TextEncoding DetectTextEncoding(std::string_view path) {
  if (!PathExists(path)) {
    throw Error("文件不存在!" + std::string(path));
  }
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) {
    throw Error("文件打开失败!" + std::string(path) + " " + std::system_category().message(errno));
  }
  char prefix[3] = {};
  in.read(prefix, sizeof prefix);
  // gcount is how many bytes a short file really gave, so a one-byte file is checked on that byte
  // alone.
  return EncodingOfPrefix(std::string_view(prefix, static_cast<std::size_t>(in.gcount())));
}

std::string ReadTextFile(std::string_view path, int maxLength) {
  MarkedText text = ReadMarkedText(path);
  std::string result = text.encoding == TextEncoding::Utf16Le ? Utf16ToUtf8(Utf16LeUnits(text.body))
                                                              : std::move(text.body);
  if (maxLength > 0) {
    // Utf8PrefixLength backs off to a character boundary, so the result may be a few bytes shorter
    // than maxLength.
    result.resize(Utf8PrefixLength(result, static_cast<std::size_t>(maxLength)));
  }
  return result;
}

std::u16string ReadTextFileWide(std::string_view path, int maxLength) {
  const MarkedText text = ReadMarkedText(path);
  std::u16string result =
      text.encoding == TextEncoding::Utf16Le ? Utf16LeUnits(text.body) : Utf8ToUtf16(text.body);
  if (maxLength > 0 && result.size() > static_cast<std::size_t>(maxLength)) {
    result.resize(static_cast<std::size_t>(maxLength));
  }
  return result;
}

}  // namespace pagefold
