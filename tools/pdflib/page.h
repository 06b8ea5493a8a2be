#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "pdf_writer.h"

namespace pagefold::pdflib {

// Text state of the open page as the caller set it; the operators that carry it are written
// with each piece of text.
struct TextState {
  int font = -1;
  double fontSize = 0;
  int renderingMode = 0;
  double horizontalScaling = 100;  // percent (Tz)
  double x = 0;
  double y = 0;
};

// Page sides in units of user space, as ISO 32000-1 (annex C.2) allows them.
inline constexpr double kMinPageSide = 3;
inline constexpr double kMaxPageSide = 14400;

// Throws PdfError, starting with `context`, unless both sides are finite and, written with six
// decimals, lie within kMinPageSide to kMaxPageSide.
void CheckPageSize(double width, double height, const std::string& context);

// The page being drawn: its size, the content stream collected in memory (small: images are
// separate objects), and the resources it uses. Written as two objects when the page ends.
class Page {
 public:
  // The size is in units of userUnit / 72 inch; it must have been checked with CheckPageSize.
  Page(double width, double height, double userUnit);

  // The size must have been checked with CheckPageSize.
  void Resize(double width, double height);
  double UserUnit() const { return userUnit_; }
  // Registers an image XObject or a font and returns the resource name to use in the content.
  std::string UseImage(std::uint32_t object);
  std::string UseFont(std::uint32_t object);
  void AddContent(std::string_view operators) { content_ += operators; }
  TextState& Text() { return text_; }

  // Writes the content stream and the page object; returns the page object's number.
  std::uint32_t Write(PdfWriter& writer, std::uint32_t parent) const;

 private:
  double width_;
  double height_;
  double userUnit_;
  std::string content_;
  std::map<std::string, std::uint32_t> images_;
  std::map<std::string, std::uint32_t> fonts_;
  TextState text_;
};

}  // namespace pagefold::pdflib
