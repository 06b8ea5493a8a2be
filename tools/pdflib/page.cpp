#include "page.h"

#include "flate.h"
#include "pdf_error.h"
#include "pdf_syntax.h"

namespace pagefold::pdflib {
namespace {

void CheckPageSize(double width, double height) {
  if (!(width > 0) || !(height > 0)) {
    throw PdfError("the page size " + std::to_string(width) + " x " + std::to_string(height) +
                   " is not positive");
  }
}

std::string ResourceDictionary(const std::map<std::string, std::uint32_t>& resources) {
  std::string out = "<<";
  for (const auto& [name, object] : resources) {
    out += name + " " + std::to_string(object) + " 0 R";
  }
  return out + ">>";
}

}  // namespace

Page::Page(double width, double height) : width_(width), height_(height) {
  CheckPageSize(width, height);
}

void Page::Resize(double width, double height) {
  CheckPageSize(width, height);
  width_ = width;
  height_ = height;
}

std::string Page::UseImage(std::uint32_t object) {
  const std::string name = "/Im" + std::to_string(object);
  images_[name] = object;
  return name;
}

std::string Page::UseFont(std::uint32_t object) {
  const std::string name = "/F" + std::to_string(object);
  fonts_[name] = object;
  return name;
}

std::uint32_t Page::Write(PdfWriter& writer, std::uint32_t parent) const {
  const std::uint32_t contents = writer.Reserve();
  const std::uint32_t page = writer.Reserve();
  writer.WriteStream(contents, "/Filter/FlateDecode", Deflate(content_));
  std::string resources = "<<";
  if (!images_.empty()) {
    resources += "/XObject" + ResourceDictionary(images_);
  }
  if (!fonts_.empty()) {
    resources += "/Font" + ResourceDictionary(fonts_);
  }
  resources += ">>";
  writer.WriteObject(page, "<</Type/Page/Parent " + std::to_string(parent) + " 0 R/MediaBox[0 0 " +
                               PdfNumber(width_) + " " + PdfNumber(height_) + "]/Resources" +
                               resources + "/Contents " + std::to_string(contents) + " 0 R>>");
  return page;
}

}  // namespace pagefold::pdflib
