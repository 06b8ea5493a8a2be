#include "document.h"

#include <ctime>
#include <random>

#include "option_list.h"
#include "pdf_error.h"
#include "pdf_syntax.h"

namespace pagefold::pdflib {
namespace {

constexpr std::string_view kProducer = "pagefold pdflib";

// The identifier written in reproducible mode: any fixed 16 bytes will do.
constexpr std::string_view kStaticId = "pagefold.static!";

bool IsTrue(std::string_view value) {
  return value == "true" || value == "1";
}

// UserUnit has no upper bound in ISO 32000-1; Adobe's readers stop at 75000 (a side of about
// 15 million inches), and below a millionth the six decimals written would lose it.
constexpr double kMinUserUnit = 0.000001;
constexpr double kMaxUserUnit = 75000;

double UserUnitOption(const OptionList& options) {
  const auto values = options.GetNumbers("userunit");
  if (!values) {
    return 1;
  }
  if (values->size() != 1 || !(values->front() >= kMinUserUnit) ||
      !(values->front() <= kMaxUserUnit)) {
    throw PdfError("PDF_begin_page_ext: userunit needs one number from 0.000001 to 75000");
  }
  return values->front();
}

}  // namespace

Document::~Document() {
  Abandon();
}

void Document::SetParameter(std::string_view key, std::string_view value) {
  if (key == "errorpolicy") {
    // Failures are always reported by the return value; that is the only policy offered.
    if (value != "return") {
      throw PdfError("the error policy '" + std::string(value) + "' is not supported");
    }
  } else if (key == "textformat") {
    if (value != "utf8") {
      throw PdfError("the text format '" + std::string(value) + "' is not supported");
    }
  } else if (key == "staticid") {
    if (value != "true" && value != "false") {
      throw PdfError("staticid needs true or false");
    }
    staticId_ = IsTrue(value);
  } else {
    throw PdfError("unknown parameter '" + std::string(key) + "'");
  }
}

void Document::SetInfo(std::string_view key, std::string_view value) {
  if (key.empty() || key == "Producer" || key == "CreationDate" || key == "ModDate" ||
      key == "Trapped") {
    throw PdfError("the document information key '" + std::string(key) + "' cannot be set");
  }
  for (auto& [existingKey, existingValue] : info_) {
    if (existingKey == key) {
      existingValue = value;
      return;
    }
  }
  info_.emplace_back(key, value);
}

void Document::Begin(const std::string& path, std::string_view options) {
  if (writer_) {
    throw PdfError("PDF_begin_document: a document is already open");
  }
  OptionList(options).AllowOnly({});
  if (path.empty()) {
    throw PdfError("PDF_begin_document: no file name given");
  }
  auto writer = std::make_unique<PdfWriter>(path);
  catalogObject_ = writer->Reserve();
  pagesObject_ = writer->Reserve();
  infoObject_ = writer->Reserve();
  writer_ = std::move(writer);
  path_ = path;
  pageObjects_.clear();
  usesUserUnit_ = false;
}

PdfWriter& Document::Writer(const char* call) {
  if (!writer_) {
    throw PdfError(std::string(call) + ": no document is open");
  }
  // The file cannot be completed after a failed write; every later call says why.
  if (!writer_->Failure().empty()) {
    throw PdfError(writer_->Failure());
  }
  return *writer_;
}

Page& Document::OpenPage(const char* call) {
  Writer(call);
  if (!page_) {
    throw PdfError(std::string(call) + ": no page is open");
  }
  return *page_;
}

void Document::BeginPage(double width, double height, std::string_view options) {
  Writer("PDF_begin_page_ext");
  if (page_) {
    throw PdfError("PDF_begin_page_ext: a page is already open");
  }
  const OptionList list(options);
  list.AllowOnly({"userunit"});
  const double userUnit = UserUnitOption(list);
  CheckPageSize(width, height, "PDF_begin_page_ext");
  page_.emplace(width, height, userUnit);
}

void Document::EndPage(std::string_view options) {
  OpenPage("PDF_end_page_ext");
  OptionList(options).AllowOnly({});
  const std::uint32_t object = page_->Write(*writer_, pagesObject_);
  usesUserUnit_ = usesUserUnit_ || page_->UserUnit() != 1;
  page_.reset();
  pageObjects_.push_back(object);
}

std::string Document::InfoDictionary() const {
  std::string out = "<</Producer" + PdfTextString(kProducer);
  for (const auto& [key, value] : info_) {
    out += PdfName(key) + PdfTextString(value);
  }
  if (!staticId_) {
    out += "/CreationDate" + PdfTextString(PdfDate(std::time(nullptr)));
  }
  return out + ">>";
}

std::string Document::FileIdentifier() const {
  std::string id(kStaticId);
  if (!staticId_) {
    std::random_device random;
    for (char& c : id) {
      c = static_cast<char>(random());
    }
  }
  const std::string hex = PdfHexString(id);
  return "[" + hex + hex + "]";
}

void Document::WriteClosingObjects() {
  for (const auto& font : fonts_) {
    font->Write(*writer_);
  }
  std::string kids;
  for (const std::uint32_t page : pageObjects_) {
    kids += std::to_string(page) + " 0 R ";
  }
  writer_->WriteObject(pagesObject_, "<</Type/Pages/Kids[" + kids + "]/Count " +
                                         std::to_string(pageObjects_.size()) + ">>");
  // UserUnit came with PDF 1.6; the catalog's version overrides the header's 1.5 (7.7.2).
  writer_->WriteObject(catalogObject_, std::string("<</Type/Catalog") +
                                           (usesUserUnit_ ? "/Version/1.6" : "") + "/Pages " +
                                           std::to_string(pagesObject_) + " 0 R>>");
  writer_->WriteObject(infoObject_, InfoDictionary());
  writer_->Finish("/Root " + std::to_string(catalogObject_) + " 0 R/Info " +
                  std::to_string(infoObject_) + " 0 R/ID" + FileIdentifier());
}

void Document::End(std::string_view options) {
  // After a failed write the file cannot be completed: ending gives the reason and closes it.
  if (writer_ && !writer_->Failure().empty()) {
    const std::string failure = writer_->Failure();
    Forget();
    throw PdfError(failure);
  }
  Writer("PDF_end_document");
  if (page_) {
    throw PdfError("PDF_end_document: a page is still open");
  }
  OptionList(options).AllowOnly({});
  // A page tree without pages is valid syntax that readers refuse; the caller may still add one.
  if (pageObjects_.empty()) {
    throw PdfError("PDF_end_document: the document has no pages");
  }
  // Whatever happens now the document is over: a second attempt could only add garbage.
  try {
    WriteClosingObjects();
  } catch (...) {
    Forget();
    throw;
  }
  Forget();
}

void Document::Abandon() noexcept {
  if (!writer_) {
    return;
  }
  page_.reset();
  // Without a finished page there is no document to close; the file keeps only its header, which
  // no reader takes for a PDF.
  if (pageObjects_.empty()) {
    Forget();
    return;
  }
  try {
    WriteClosingObjects();
  } catch (...) {
    // The handle is going away; there is nobody left to tell.
  }
  Forget();
}

void Document::Forget() noexcept {
  page_.reset();
  writer_.reset();
  images_.clear();
  fonts_.clear();
}

}  // namespace pagefold::pdflib
