#include "pdf_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "pdf_error.h"
#include "pdf_syntax.h"

namespace pagefold::pdflib {
namespace {

// A cross-reference entry has room for ten decimal digits of offset (7.5.4).
constexpr std::uint64_t kMaxXrefOffset = 9'999'999'999ULL;

}  // namespace

PdfWriter::PdfWriter(const std::string& path) : path_(path) {
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) {
    const int error = errno;
    throw PdfError("cannot create the file '" + path +
                   "': " + std::system_category().message(error));
  }
  // The second line's bytes above 127 tell transfer programs that the file is binary (7.5.2).
  Write("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
}

std::uint32_t PdfWriter::Reserve() {
  offsets_.push_back(0);
  return static_cast<std::uint32_t>(offsets_.size());
}

void PdfWriter::Write(std::string_view bytes) {
  if (!file_) {
    throw PdfError("the file '" + path_ + "' is already closed");
  }
  // After a failed write the file's offsets no longer add up; nothing more may be written.
  if (!failure_.empty()) {
    throw PdfError(failure_);
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    FailWriting(errno);
  }
  offset_ += bytes.size();
}

void PdfWriter::FailWriting(int error) {
  failure_ = "cannot write to the file '" + path_ + "': " + std::system_category().message(error);
  throw PdfError(failure_);
}

void PdfWriter::BeginObject(std::uint32_t number) {
  if (number == 0 || number > offsets_.size() || offsets_[number - 1] != 0) {
    throw PdfError("object " + std::to_string(number) + " is not reserved or already written");
  }
  if (offset_ > kMaxXrefOffset) {
    throw PdfError("the file '" + path_ + "' grows beyond what a PDF can address");
  }
  offsets_[number - 1] = offset_;
  Write(std::to_string(number) + " 0 obj\n");
}

void PdfWriter::WriteObject(std::uint32_t number, std::string_view body) {
  BeginObject(number);
  Write(body);
  Write("\nendobj\n");
}

void PdfWriter::WriteStream(std::uint32_t number, std::string_view dictionaryEntries,
                            std::string_view data) {
  BeginObject(number);
  Write("<<");
  Write(dictionaryEntries);
  Write("/Length " + std::to_string(data.size()) + ">>\nstream\n");
  Write(data);
  Write("\nendstream\nendobj\n");
}

void PdfWriter::Finish(std::string_view trailerEntries) {
  for (std::size_t i = 0; i < offsets_.size(); ++i) {
    if (offsets_[i] == 0) {
      throw PdfError("object " + std::to_string(i + 1) + " was never written");
    }
  }
  const std::uint64_t xrefOffset = offset_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n";
  // Each entry is exactly 20 bytes, ending in space + line feed (7.5.4).
  table += "0000000000 65535 f \n";
  for (const std::uint64_t offset : offsets_) {
    table += PaddedDecimal(offset, 10) + " 00000 n \n";
    if (table.size() >= 1 << 16) {
      Write(table);
      table.clear();
    }
  }
  table += "trailer\n<</Size " + std::to_string(offsets_.size() + 1);
  table += trailerEntries;
  table += ">>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  Write(table);
  // Buffered bytes can still fail to go out (a full disk), and a file system may report a
  // failed write only when the file is synced or closed.
  if (std::fflush(file_.get()) != 0) {
    FailWriting(errno);
  }
  const int fd = fileno(file_.get());
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    FailWriting(errno);
  }
  if (S_ISREG(status.st_mode) && fsync(fd) != 0) {
    FailWriting(errno);
  }
  if (std::fclose(file_.release()) != 0) {
    FailWriting(errno);
  }
}

}  // namespace pagefold::pdflib
