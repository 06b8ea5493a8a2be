/*
 * Loads, places and closes images for the open document. LoadImage decodes a file into an
 * EncodedImage and keeps it as a pending entry in images_ under an integer handle. Nothing goes to
 * the file until the image is first placed or is named as another image's stencil; WriteImage then
 * writes it and keeps only its object numbers. FitImage draws those objects on the open page, and
 * CloseImage frees the handle for reuse. Every call goes through Writer, so each one fails when no
 * document is open or after a failed write.
 */
#include "document.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "image_fit.h"
#include "option_list.h"
#include "pdf_error.h"
#include "pdf_syntax.h"
#include "util/path_text.h"

namespace pagefold::pdflib {
namespace {

constexpr std::string_view kBilevelGrey = "/ColorSpace/DeviceGray/BitsPerComponent 1";

// A stencil mask (ISO 32000-1 8.9.6.2) paints the current fill colour where a bilevel image is
// black: its samples keep their decoding and lose the colour space.
void MakeImageMask(EncodedImage& image, const std::string& path) {
  for (ImageStream& stream : image.streams) {
    if (!stream.entries.starts_with(kBilevelGrey)) {
      throw PdfError("PDF_load_image: the option mask needs a bilevel image, not '" + path + "'");
    }
    stream.entries =
        "/ImageMask true/BitsPerComponent 1" + stream.entries.substr(kBilevelGrey.size());
  }
}

// page=N of a JBIG2 file: a page number of the file, 1 to 2^32 - 1.
std::optional<std::uint32_t> Jbig2Page(const OptionList& options) {
  const std::optional<std::vector<double>> values = options.GetNumbers("page");
  if (!values) {
    return std::nullopt;
  }
  // The bounds are tested before the whole-number test. For example, 2.5 passes the bounds but
  // fails the round trip, because the cast truncates it to 2.
  if (values->size() != 1 || (*values)[0] < 1 || (*values)[0] > 0xFFFFFFFF ||
      (*values)[0] != static_cast<double>(static_cast<std::uint32_t>((*values)[0]))) {
    throw PdfError("PDF_load_image: the option page needs one whole page number of at least 1");
  }
  return static_cast<std::uint32_t>((*values)[0]);
}

EncodedImage LoadByType(std::string_view type, const std::string& path, const OptionList& options,
                        std::optional<Jbig2File>& lastJbig2File) {
  // Type names are matched in any case, so "JPEG" and "jpeg" load the same way.
  const std::string name = AsciiLower(type);
  if (name == "jbig2") {
    // lastJbig2File is passed by reference, so another page of the same file can be taken from it
    // without reading the file again.
    return LoadJbig2Image(path, Jbig2Page(options), lastJbig2File);
  }
  if (name == "jpeg") {
    return LoadJpegImage(path);
  }
  if (name == "jpeg2000") {
    return LoadJpxImage(path);
  }
  if (name == "tiff") {
    return LoadTiffImage(path);
  }
  throw PdfError("PDF_load_image: the image type '" + std::string(type) + "' is not supported");
}

}  // namespace

int Document::LoadImage(std::string_view type, const std::string& path, std::string_view options) {
  Writer("PDF_load_image");
  const OptionList list(options);
  // Only JBIG2 files have pages, so page is rejected as an unknown option for every other type.
  if (AsciiLower(type) == "jbig2") {
    list.AllowOnly({"mask", "masked", "page"});
  } else {
    list.AllowOnly({"mask", "masked"});
  }
  if (path.empty()) {
    throw PdfError("PDF_load_image: no file name given");
  }
  EncodedImage encoded = LoadByType(type, path, list, lastJbig2File_);
  LoadedImage image;
  image.width = encoded.width;
  image.height = encoded.height;
  image.imageMask = list.GetBool("mask", false);
  if (image.imageMask) {
    MakeImageMask(encoded, path);
  }
  LoadedImage* stencil = nullptr;
  // The image's colour space is left as it is when masked is given; only the /Mask entry added in
  // WriteImage ties it to the stencil.
  if (const auto masked = list.GetNumbers("masked")) {
    stencil = &StencilFor(*masked, encoded, path);
  }
  // The stencil goes to the file first, so that the image can refer to its object.
  if (stencil != nullptr) {
    if (stencil->pending) {
      WriteImage(*stencil);
    }
    // StencilFor has checked that the stencil has exactly one stream, so the first entry is its
    // only object.
    image.maskObject = stencil->objects.front().first;
  }
  image.pending = std::move(encoded);
  // A handle freed by CloseImage is reused before the list grows. For example, with handles 0 to 2
  // and 1 closed, the next load returns 1.
  for (std::size_t handle = 0; handle < images_.size(); ++handle) {
    if (!images_[handle]) {
      images_[handle] = std::move(image);
      return static_cast<int>(handle);
    }
  }
  images_.push_back(std::move(image));
  return static_cast<int>(images_.size() - 1);
}

Document::LoadedImage& Document::StencilFor(const std::vector<double>& handle,
                                            const EncodedImage& image, const std::string& path) {
  // The value arrives as a number list, so a fractional handle such as 1.5 is refused here rather
  // than truncated.
  if (handle.size() != 1 || handle.front() != static_cast<int>(handle.front())) {
    throw PdfError("PDF_load_image: the option masked takes one image handle");
  }
  LoadedImage& stencil = Image(static_cast<int>(handle.front()), "PDF_load_image");
  if (!stencil.imageMask) {
    throw PdfError("PDF_load_image: the image " + std::to_string(static_cast<int>(handle.front())) +
                   " named by masked was not loaded with the option mask");
  }
  // A stencil that is still pending is counted by its streams, and a written one by its objects.
  const std::size_t stencilStreams =
      stencil.pending ? stencil.pending->streams.size() : stencil.objects.size();
  if (stencilStreams != 1 || image.streams.size() != 1) {
    throw PdfError("PDF_load_image: the image '" + path +
                   "' and its mask must each be a single stream");
  }
  return stencil;
}

Document::LoadedImage& Document::Image(int handle, const char* call) {
  Writer(call);
  // A closed handle keeps its slot as an empty optional, so it fails here like an out-of-range
  // one.
  if (handle < 0 || static_cast<std::size_t>(handle) >= images_.size() || !images_[handle]) {
    throw PdfError(std::string(call) + ": " + std::to_string(handle) +
                   " is not a valid image handle");
  }
  return *images_[handle];
}

void Document::WriteImage(LoadedImage& image) {
  EncodedImage& encoded = *image.pending;
  std::string decodeParms;
  if (!encoded.jbig2Globals.empty()) {
    // Globals are keyed by their bytes. The first image that brings a given block reserves and
    // writes its stream, and each later image with the same bytes refers to that object.
    auto [known, added] = jbig2Globals_.try_emplace(std::move(encoded.jbig2Globals), 0);
    if (added) {
      known->second = writer_->Reserve();
      writer_->WriteStream(known->second, "", known->first);
    }
    decodeParms = "/DecodeParms<</JBIG2Globals " + std::to_string(known->second) + " 0 R>>";
  }
  const std::string mask =
      image.maskObject ? "/Mask " + std::to_string(*image.maskObject) + " 0 R" : "";
  // Each stream becomes its own XObject. It has the full width of the image but the height of its
  // own rows.
  for (const ImageStream& stream : encoded.streams) {
    const std::uint32_t object = writer_->Reserve();
    writer_->WriteStream(object,
                         "/Type/XObject/Subtype/Image/Width " + std::to_string(encoded.width) +
                             "/Height " + std::to_string(stream.rows) + stream.entries +
                             decodeParms + mask,
                         stream.data);
    image.objects.emplace_back(object, stream.rows);
  }
  // The data is in the file now; only the object numbers are needed to place it again.
  image.pending.reset();
}

void Document::FitImage(int handle, double x, double y, std::string_view options) {
  LoadedImage& image = Image(handle, "PDF_fit_image");
  Page& page = OpenPage("PDF_fit_image");
  const ImagePlacement placement =
      PlaceImage(image.width, image.height, x, y, OptionList(options), page.UserUnit());
  // Everything that can refuse the call is checked before the image goes to the file.
  for (const double value : {placement.x, placement.y, placement.width, placement.height}) {
    // The formatted result is discarded; the call is made only so that a value it cannot write
    // refuses the call before anything is written.
    PdfNumber(value);
  }
  if (placement.adjustPage) {
    CheckPageSize(placement.x + placement.width, placement.y + placement.height,
                  "PDF_fit_image: adjustpage");
  }
  if (image.pending) {
    WriteImage(image);
  }
  if (placement.adjustPage) {
    page.Resize(placement.x + placement.width, placement.y + placement.height);
  }
  // Streams are stacked from the top of the image down; each is scaled to its share of rows.
  std::string operators;
  double rowsAbove = 0;
  for (const auto& [object, rows] : image.objects) {
    // Worked example: an image of 100 rows in two streams of 60 and 40 rows, placed at y 0 with
    // height 200. The first strip is 120 high with its bottom at 80; the second is 80 high with
    // its bottom at 0.
    const double stripHeight = placement.height * rows / image.height;
    const double bottom =
        placement.y + placement.height * (image.height - rowsAbove - rows) / image.height;
    operators += "q " + PdfNumber(placement.width) + " 0 0 " + PdfNumber(stripHeight) + " " +
                 PdfNumber(placement.x) + " " + PdfNumber(bottom) + " cm " + page.UseImage(object) +
                 " Do Q\n";
    rowsAbove += rows;
  }
  page.AddContent(operators);
}

void Document::CloseImage(int handle) {
  Image(handle, "PDF_close_image");
  // The objects already written stay in the file, and an image that named this one as its stencil
  // keeps the stencil's object number.
  images_[handle].reset();
}

}  // namespace pagefold::pdflib
