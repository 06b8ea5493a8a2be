/*
 * Checks page sizes and writes a finished Page. Its collected operators become a Flate-compressed
 * content stream, and the images and fonts it registered become the resources of the page object.
 */
#include "page.h"

#include <cmath>

#include "flate.h"
#include "pdf_error.h"
#include "pdf_syntax.h"

namespace pagefold::pdflib {
namespace {

// Half the last of the six decimals written: a side within this of a limit is written as the limit.
constexpr double kWrittenTolerance = 0.5e-6;

bool SideAllowed(double side) {
  return side >= kMinPageSide - kWrittenTolerance && side <= kMaxPageSide + kWrittenTolerance;
}

// Entries follow the map's string order, so "/Im10" comes before "/Im9". Names begin with a slash,
// so no separator is needed: "<</Im5 5 0 R/Im9 9 0 R>>".
std::string ResourceDictionary(const std::map<std::string, std::uint32_t>& resources) {
  std::string out = "<<";
  for (const auto& [name, object] : resources) {
    out += name + " " + std::to_string(object) + " 0 R";
  }
  return out + ">>";
}

}  // namespace

void CheckPageSize(double width, double height, const std::string& context) {
  const std::string size = NumberText(width) + " x " + NumberText(height);
  // NaN would fail SideAllowed as well, but checking finiteness first gives the clearer message.
  if (!std::isfinite(width) || !std::isfinite(height)) {
    throw PdfError(context + ": the page size " + size + " is not finite");
  }
  if (!SideAllowed(width) || !SideAllowed(height)) {
    throw PdfError(context + ": the page size " + size +
                   " is outside 3 to 14400 units per side (ISO 32000-1 C.2; the page option "
                   "userunit sets the size of a unit)");
  }
}

Page::Page(double width, double height, double userUnit)
    : width_(width), height_(height), userUnit_(userUnit) {}

void Page::Resize(double width, double height) {
  width_ = width;
  height_ = height;
}

std::string Page::UseImage(std::uint32_t object) {
  // The name comes from the object number, so registering the same object again returns the same
  // name and keeps one entry.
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
  // The content stream is written before the page object that names it. A page with no images or
  // fonts still gets a stream and "<<>>" as resources.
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
  // The default unit of 1/72 inch is left implicit, as in files without the entry.
  const std::string userUnit = userUnit_ == 1 ? "" : "/UserUnit " + PdfNumber(userUnit_);
  writer.WriteObject(page, "<</Type/Page/Parent " + std::to_string(parent) + " 0 R/MediaBox[0 0 " +
                               PdfNumber(width_) + " " + PdfNumber(height_) + "]" + userUnit +
                               "/Resources" + resources + "/Contents " + std::to_string(contents) +
                               " 0 R>>");
  return page;
}

}  // namespace pagefold::pdflib
