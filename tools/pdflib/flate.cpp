/*
 * Compresses data into one zlib stream: Add passes each piece to Run without flushing, and Finish
 * makes a last Run with Z_FINISH and hands over the collected output, so Finish comes after every
 * Add. Deflate does both for a single buffer.
 */
#include "flate.h"

#include "pdf_error.h"

namespace pagefold::pdflib {

Deflater::Deflater() {
  if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw PdfError("cannot start zlib compression");
  }
}

Deflater::~Deflater() {
  deflateEnd(&stream_);
}

void Deflater::Run(std::string_view data, int flush) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream_.avail_in = static_cast<uInt>(data.size());
  char buffer[1 << 16];
  int status = Z_OK;
  // The loop goes on while deflate fills the whole 64 KiB buffer, since more output may be
  // waiting, and when finishing, until zlib reports the stream's end.
  do {
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = sizeof buffer;
    status = deflate(&stream_, flush);
    if (status == Z_STREAM_ERROR) {
      throw PdfError("zlib compression failed");
    }
    output_.append(buffer, sizeof buffer - stream_.avail_out);
  } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void Deflater::Add(std::string_view data) {
  // zlib counts input in uInt; feed very large pieces in parts.
  constexpr std::size_t kPiece = 1 << 30;
  while (data.size() > kPiece) {
    Run(data.substr(0, kPiece), Z_NO_FLUSH);
    data.remove_prefix(kPiece);
  }
  Run(data, Z_NO_FLUSH);
}

std::string Deflater::Finish() {
  Run({}, Z_FINISH);
  return std::move(output_);
}

std::string Deflate(std::string_view data) {
  Deflater deflater;
  deflater.Add(data);
  return deflater.Finish();
}

}  // namespace pagefold::pdflib
